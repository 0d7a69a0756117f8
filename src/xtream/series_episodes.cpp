// Series episodes: the "get_series_info" reply, its seasons in number order, and each episode's
// stream URL. Unreadable episodes are left out; the rest of the season stays.
#include <algorithm>
#include <array>
#include <map>

#include "xtream/detail_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

constexpr std::array<FieldName, 2> kSeriesInfoFields{{{"info"}, {"episodes"}}};
// An item's members: id (required), title, episode_num, container_extension, info.
constexpr std::array<FieldName, 5> kEpisodeItemFields{
    {{"id"}, {"title"}, {"episode_num"}, {"container_extension"}, {"info"}}};
constexpr std::array<FieldName, 3> kEpisodeInfoFields{{{"movie_image"}, {"plot"}, {"duration"}}};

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

SeasonEntry build_season(const std::string& key, json::Node& list, const std::string& prefix) {
  SeasonEntry season;
  auto number = parse_decimal_i64(key);
  season.season = number ? *number : 0;
  for (json::Node& value : list.items) {
    std::optional<EpisodeItem> item = episode_item(value);
    // An episode without an id has no stream to play (its URL would end in "/.mp4").
    if (!item || item->id.empty()) continue;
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
    season.episodes.push_back(std::move(entry));
  }
  std::stable_sort(
      season.episodes.begin(), season.episodes.end(),
      [](const EpisodeEntry& a, const EpisodeEntry& b) { return a.episode_num < b.episode_num; });
  return season;
}

}  // namespace

Result<SeriesEpisodes> read_series_info(std::string_view text, std::string_view server_base,
                                        std::string_view username, std::string_view password) {
  auto node = json::parse_node(text);
  if (!node) return std::move(node).take_error();
  auto fields = read_fields(*node, kSeriesInfoFields, 0);
  if (!fields) return std::move(fields).take_error();
  SeriesEpisodes series;
  if (json::Node* info = (*fields)[0]) {
    auto read = deserialize_info_obj(*info);
    if (!read) return std::move(read).take_error();
    series.info = read->value_or(MovieInfo{});
  }
  if (json::Node* episodes = (*fields)[1]) {
    if (episodes->is_object()) {
      // A season given twice counts once, with its last list.
      std::map<std::string_view, json::Node*> map;
      for (json::NodeMember& member : episodes->members) map[member.name] = &member.value;
      std::string prefix = std::string(server_base) + "/series/" + encode_path_segment(username) +
                           "/" + encode_path_segment(password) + "/";
      for (auto& [key, list] : map)
        if (list->is_array())
          series.seasons.push_back(build_season(std::string(key), *list, prefix));
    }
  }
  std::stable_sort(series.seasons.begin(), series.seasons.end(),
                   [](const SeasonEntry& a, const SeasonEntry& b) { return a.season < b.season; });
  return series;
}

JsonText serialize_series_episodes(const SeriesEpisodes& series) {
  return to_json_text(OrderedJson(series));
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
