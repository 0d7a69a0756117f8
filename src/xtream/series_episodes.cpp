// Series episodes: the "get_series_info" reply, its seasons in number order, and each episode's
// stream URL. Unreadable episodes are left out; the rest of the season stays.
#include <algorithm>
#include <array>

#include "xtream/detail_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

constexpr std::array<FieldName, 2> kSeriesInfoFields{{{"info"}, {"episodes"}}};
constexpr size_t kEpisodeItemValues = 5;  // id, title, episode_num, container_extension, info
constexpr size_t kEpisodeInfoValues = 3;  // movie_image, plot, duration

struct EpisodeItem {
  std::string id;
  std::optional<std::string> title;
  std::optional<int64_t> episode_num;
  std::optional<std::string> container_extension;
  std::optional<std::string> movie_image, plot, duration;
};

// A strict optional text of an already-read value: a string, none for null or absence; false
// for any other value.
bool opt_text_value(const Json* value, std::optional<std::string>& out) {
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

// The members of an already-read record: by name from an object, by position from an array.
bool value_fields(const Json& value, std::initializer_list<const char*> names, size_t max,
                  std::vector<const Json*>& out) {
  out.assign(names.size(), nullptr);
  if (value.is_array()) {
    if (value.size() > max) return false;
    for (size_t i = 0; i < value.size(); ++i) out[i] = &value[i];
    return true;
  }
  if (!value.is_object()) return false;
  size_t i = 0;
  for (const char* name : names) {
    auto found = value.find(name);
    if (found != value.end()) out[i] = &*found;
    ++i;
  }
  return true;
}

std::optional<EpisodeItem> episode_item(const Json& value) {
  std::vector<const Json*> fields;
  if (!value_fields(value, {"id", "title", "episode_num", "container_extension", "info"},
                    kEpisodeItemValues, fields))
    return std::nullopt;
  if (!fields[0]) return std::nullopt;
  EpisodeItem item;
  item.id = lenient_string_from_value(*fields[0]);
  if (!opt_text_value(fields[1], item.title)) return std::nullopt;
  if (fields[2]) item.episode_num = lenient_opt_i64_from_value(*fields[2]);
  if (!opt_text_value(fields[3], item.container_extension)) return std::nullopt;
  if (const Json* info = fields[4]; info && !info->is_null()) {
    std::vector<const Json*> block;
    if (!value_fields(*info, {"movie_image", "plot", "duration"}, kEpisodeInfoValues, block))
      return std::nullopt;
    if (!opt_text_value(block[0], item.movie_image) || !opt_text_value(block[1], item.plot))
      return std::nullopt;
    if (block[2]) item.duration = lenient_opt_string_from_value(*block[2]);
  }
  return item;
}

SeasonEntry build_season(const std::string& key, const Json& list, const std::string& prefix) {
  SeasonEntry season;
  auto number = parse_decimal_i64(key);
  season.season = number ? *number : 0;
  for (const Json& value : list) {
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
  auto node = parse_node(text);
  if (!node) return std::move(node).take_error();
  auto fields = read_fields(*node, kSeriesInfoFields, 0);
  if (!fields) return std::move(fields).take_error();
  SeriesEpisodes series;
  if (Node* info = (*fields)[0]) {
    auto read = deserialize_info_obj(*info);
    if (!read) return std::move(read).take_error();
    series.info = read->value_or(MovieInfo{});
  }
  if (Node* episodes = (*fields)[1]) {
    // Read whole as a generic value: a season given twice counts once, with its last list.
    Json map = to_json(*episodes);
    if (map.is_object()) {
      std::string prefix = std::string(server_base) + "/series/" + encode_path_segment(username) +
                           "/" + encode_path_segment(password) + "/";
      for (const auto& [key, list] : map.items())
        if (list.is_array()) series.seasons.push_back(build_season(key, list, prefix));
    }
  }
  std::stable_sort(series.seasons.begin(), series.seasons.end(),
                   [](const SeasonEntry& a, const SeasonEntry& b) { return a.season < b.season; });
  return series;
}

JsonText serialize_series_episodes(const SeriesEpisodes& series) {
  OrderedJson out = OrderedJson::object();
  out["info"] = movie_info_value(series.info);
  OrderedJson seasons = OrderedJson::array();
  for (const SeasonEntry& season : series.seasons) {
    OrderedJson episodes = OrderedJson::array();
    for (const EpisodeEntry& episode : season.episodes) {
      OrderedJson e = OrderedJson::object();
      e["id"] = episode.id;
      e["title"] = episode.title;
      e["episode_num"] = episode.episode_num;
      e["url"] = episode.url;
      e["image"] = optional_json(episode.image);
      e["plot"] = episode.plot;
      e["duration"] = episode.duration;
      episodes.push_back(std::move(e));
    }
    OrderedJson s = OrderedJson::object();
    s["season"] = season.season;
    s["episodes"] = std::move(episodes);
    seasons.push_back(std::move(s));
  }
  out["seasons"] = std::move(seasons);
  return to_json_text(out);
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
