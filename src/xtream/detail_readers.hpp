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

// The bounds of a detail reply, far past what providers send (their longest plots and
// programme descriptions are a few KiB, the longest series some thousands of episodes in tens
// of seasons, a channel's guide for a week some hundreds of programmes): each text the readers
// keep, and each member given as a list or object where a text belongs, within
// kMaxDetailTextBytes; at most kMaxSeriesEpisodes episodes (every item of every season's list)
// in kMaxSeriesSeasons seasons, and kMaxEpgListings programmes; the texts of the episodes or
// programmes the page gets, as JSON writes them, with the seasons' names,
// kMaxDetailReplyTextBytes in all. Past them the reply is refused as unreadable, but an episode
// with a longer text is left out as an unreadable one is. A reply is read as it stands without
// building what its reader passes over, so what it costs is its text and what its reply keeps.
inline constexpr size_t kMaxDetailTextBytes = size_t{64} * 1024;
inline constexpr size_t kMaxSeriesEpisodes = 50'000;
inline constexpr size_t kMaxSeriesSeasons = 10'000;
inline constexpr size_t kMaxEpgListings = 10'000;
inline constexpr size_t kMiB = size_t{1024} * 1024;
inline constexpr size_t kMaxDetailReplyTextBytes = 64 * kMiB;

// "mas de 64 MiB de texto": the fault of a reply whose texts pass kMaxDetailReplyTextBytes.
inline std::string reply_text_fault() {
  return "mas de " + std::to_string(kMaxDetailReplyTextBytes / kMiB) + " MiB de texto";
}

// An info block as it is read: its eight members only.
extern const json::Shape kInfoBlockShape;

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
