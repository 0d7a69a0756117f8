// The readers of the detail replies, from the body text to the reply record, apart from the
// requests so they can be read on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "json/node.hpp"
#include "xtream/xtream.hpp"

namespace lumora::xtream {

// The reply without an action as AccountInfo, or the fault.
Result<AccountInfo> read_account_info(std::string_view text);

// An optional info block (null gives none; an object or array the block), or the fault.
Result<std::optional<MovieInfo>> deserialize_info_obj(json::Node& value);

// The movie and series replies as the page reads them, keys in its order.
LUMORA_JSON_FIELDS(MovieInfo, plot, cast, director, genre, release_date, duration, rating, backdrop)
LUMORA_JSON_FIELDS(EpisodeEntry, id, title, episode_num, url, image, plot, duration)
LUMORA_JSON_FIELDS(SeasonEntry, season, episodes)
LUMORA_JSON_FIELDS(SeriesEpisodes, info, seasons)

// The "get_vod_info" reply's MovieInfo (all empty without an info block), or the fault.
Result<MovieInfo> read_vod_info(std::string_view text);

// The "get_series_info" reply with its episodes' stream URLs on base, or the fault.
Result<SeriesEpisodes> read_series_info(std::string_view text, std::string_view server_base,
                                        std::string_view username, std::string_view password);

// The "get_short_epg" reply's entries, or the fault.
Result<std::vector<EpgEntry>> read_short_epg(std::string_view text);

}  // namespace lumora::xtream
