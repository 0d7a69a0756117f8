// Series episodes: the "get_series_info" reply, its seasons in number order, and each episode's
// stream URL. Unreadable episodes are left out; the rest of the season stays. The seasons' lists
// are read item by item as the reply's text stands.
#include <algorithm>
#include <array>
#include <map>

#include "xtream/detail_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

using json::kScalarShape;

constexpr std::array<FieldName, 3> kEpisodeInfoFields{
    {{"movie_image"}, {"plot"}, {"duration", {}, &json::kWholeShape}}};
constexpr json::Shape kEpisodeInfoShape{json::Shape::Keep::Record, kEpisodeInfoFields,
                                        &kScalarShape};
// An item's members: id (required), title, episode_num, container_extension, info.
constexpr std::array<FieldName, 5> kEpisodeItemFields{{{"id"},
                                                       {"title"},
                                                       {"episode_num"},
                                                       {"container_extension"},
                                                       {"info", {}, &kEpisodeInfoShape}}};
constexpr json::Shape kEpisodeItemShape{json::Shape::Keep::Record, kEpisodeItemFields,
                                        &kScalarShape};
// The seasons' lists are read item by item as they stand, never as a tree.
constexpr json::Shape kEpisodeMapShape{json::Shape::Keep::ItemLists, {}, &kEpisodeItemShape};
constexpr std::array<FieldName, 2> kSeriesInfoFields{
    {{"info", {}, &kInfoBlockShape}, {"episodes", {}, &kEpisodeMapShape}}};
constexpr json::Shape kSeriesInfoShape{json::Shape::Keep::Record, kSeriesInfoFields};

struct EpisodeItem {
  std::string id;
  std::optional<std::string> title;
  std::optional<int64_t> episode_num;
  std::optional<std::string> container_extension;
  std::optional<std::string> movie_image, plot, duration;
};

// Read from the item's own members, so a member given twice is refused as in every record.
std::optional<EpisodeItem> episode_item(json::Node& value) {
  auto fields = read_fields(value, kEpisodeItemFields, 1);
  if (!fields) return std::nullopt;
  EpisodeItem item;
  item.id = read_lenient_string(*(*fields)[0]);
  auto title = opt_text_field((*fields)[1], "title");
  auto extension = opt_text_field((*fields)[3], "container_extension");
  if (!title || !extension) return std::nullopt;
  item.title = std::move(*title);
  item.container_extension = std::move(*extension);
  if (json::Node* number = (*fields)[2]) item.episode_num = read_lenient_opt_i64(*number);
  if (json::Node* info = (*fields)[4]; info && !info->is_null()) {
    auto block = read_fields(*info, kEpisodeInfoFields, 0);
    if (!block) return std::nullopt;
    auto image = opt_text_field((*block)[0], "movie_image");
    auto plot = opt_text_field((*block)[1], "plot");
    if (!image || !plot) return std::nullopt;
    item.movie_image = std::move(*image);
    item.plot = std::move(*plot);
    if (json::Node* duration = (*block)[2]) item.duration = read_lenient_opt_string(*duration);
  }
  return item;
}

// The episode of an item, or none when it is unreadable or has no id (its URL would end in
// "/.mp4": no stream to play).
std::optional<EpisodeEntry> episode_entry(json::Node& value, const std::string& prefix) {
  std::optional<EpisodeItem> item = episode_item(value);
  if (!item || item->id.empty()) return std::nullopt;
  EpisodeEntry entry;
  entry.id = item->id;
  entry.episode_num = item->episode_num.value_or(0);
  entry.title = item->title ? *item->title : "Episodio " + std::to_string(entry.episode_num);
  std::string extension = item->container_extension && !item->container_extension->empty()
                              ? *item->container_extension
                              : std::string("mp4");
  entry.url = prefix + encode_path_segment(item->id) + "." + encode_path_segment(extension);
  if (item->movie_image && !is_blank(*item->movie_image)) entry.image = item->movie_image;
  entry.plot = item->plot.value_or("");
  entry.duration = item->duration.value_or("");
  return entry;
}

// The seasons of the episode map as its lists arrive: a season given twice counts once, with
// its last list; the bounds stop the reading.
class SeasonCollector {
 public:
  explicit SeasonCollector(std::string prefix) : prefix_(std::move(prefix)) {}

  json::ShapedLists lists() {
    return {[this](std::string_view key) { return season(key); },
            [this](json::Node&& item, bool within) { return episode(item, within); }};
  }
  // Why the reading stopped; empty when it was not stopped here.
  const std::string& stopped() const { return stopped_; }

  // The seasons in number order (stable, from key order), their episodes in number order.
  std::vector<SeasonEntry> take() {
    std::vector<SeasonEntry> seasons;
    seasons.reserve(seasons_.size());
    for (auto& [key, season] : seasons_) {
      std::stable_sort(season.episodes.begin(), season.episodes.end(),
                       [](const EpisodeEntry& a, const EpisodeEntry& b) {
                         return a.episode_num < b.episode_num;
                       });
      seasons.push_back(std::move(season));
    }
    std::stable_sort(
        seasons.begin(), seasons.end(),
        [](const SeasonEntry& a, const SeasonEntry& b) { return a.season < b.season; });
    return seasons;
  }

 private:
  bool season(std::string_view key) {
    if (++lists_ > kMaxSeriesSeasons) {
      stopped_ = "mas de " + std::to_string(kMaxSeriesSeasons) + " temporadas";
      return false;
    }
    // Season names are held to the end too: they count with the texts.
    if (!hold(key.size())) return false;
    current_ = &seasons_[std::string(key)];
    auto number = parse_decimal_i64(key);
    *current_ = SeasonEntry{number ? *number : 0, {}};
    return true;
  }
  bool episode(json::Node& item, bool within) {
    if (++items_ > kMaxSeriesEpisodes) {
      stopped_ = "mas de " + std::to_string(kMaxSeriesEpisodes) + " episodios";
      return false;
    }
    // An item with a text past the bound is unreadable, and left out like any other.
    if (!within) return true;
    std::optional<EpisodeEntry> entry = episode_entry(item, prefix_);
    if (!entry) return true;
    if (!hold(json_text_size(entry->id) + json_text_size(entry->title) +
              json_text_size(entry->url) + json_text_size(entry->image.value_or("")) +
              json_text_size(entry->plot) + json_text_size(entry->duration)))
      return false;
    current_->episodes.push_back(std::move(*entry));
    return true;
  }
  // Counts bytes held to the end against the bound of the texts.
  bool hold(size_t bytes) {
    texts_ += bytes;
    if (texts_ <= kMaxDetailReplyTextBytes) return true;
    stopped_ = reply_text_fault();
    return false;
  }

  std::string prefix_;
  std::map<std::string, SeasonEntry> seasons_;
  SeasonEntry* current_ = nullptr;
  size_t lists_ = 0;
  size_t items_ = 0;
  size_t texts_ = 0;  // of the episodes kept, as written, and the season names
  std::string stopped_;
};

}  // namespace

Result<SeriesEpisodes> read_series_info(std::string_view text, std::string_view server_base,
                                        std::string_view username, std::string_view password) {
  SeasonCollector seasons(std::string(server_base) + "/series/" + encode_path_segment(username) +
                          "/" + encode_path_segment(password) + "/");
  auto node = json::parse_node(text, kSeriesInfoShape, kMaxDetailTextBytes, seasons.lists());
  if (!node && !seasons.stopped().empty()) return Err(seasons.stopped());
  if (!node) return std::move(node).take_error();
  auto fields = read_fields(*node, kSeriesInfoFields, 0);
  if (!fields) return std::move(fields).take_error();
  SeriesEpisodes series;
  if (json::Node* info = (*fields)[0]) {
    auto read = deserialize_info_obj(*info);
    if (!read) return std::move(read).take_error();
    series.info = read->value_or(MovieInfo{});
  }
  // The episode map's lists were read as they came; a map that is no object gave none.
  series.seasons = seasons.take();
  return series;
}

JsonText serialize_series_episodes(const SeriesEpisodes& series) {
  return json_record_text(series);
}

asio::awaitable<XtreamResult<SeriesEpisodes>> fetch_series_episodes(ClientPtr client,
                                                                    std::string server_base,
                                                                    std::string username,
                                                                    std::string password,
                                                                    int64_t series_id) {
  std::string url = append_query(api_address(server_base),
                                 request_pairs(username, password, "get_series_info",
                                               {{"series_id", std::to_string(series_id)}}));
  auto request = xtream_single_request(std::move(client), std::move(url));
  XtreamResult<std::string> text = co_await std::move(request);
  if (!text) co_return std::move(text).take_error();
  auto series = read_series_info(*text, server_base, username, password);
  if (!series)
    co_return net::CommandError{"serie no valida: " + series.error(),
                                net::CommandErrorKind::Provider};
  co_return std::move(series).value();
}

}  // namespace lumora::xtream
