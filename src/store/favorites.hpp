// Favourites and viewing history: each entry keeps its own copy of the item, found again in the
// catalogue by stream URL (channels, movies) or provider series id (series), and moved along
// when an edit gives the playlist's streams new addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "store/database.hpp"
#include "store/rows.hpp"

namespace lumora::store {

// The history lists the commands ask for read at most this many entries.
inline constexpr int64_t kHistoryListLimit = 200;

// One item to save as a favourite or as watched. A "series" item needs series_id, any other
// content type needs url: the lists read them back as required values.
struct FavoriteInput {
  int64_t playlist_id = 0;
  std::string content_type;
  std::string ref;
  std::string name;
  std::optional<std::string> logo;
  std::optional<std::string> url;
  std::optional<std::string> group_title;
  std::optional<int64_t> series_id;
  std::optional<std::string> cover;
};

// DbState held. Saves item as the newest favourite, replacing one with the same key.
Status db_add_favorite(Database& db, const FavoriteInput& item);
// DbState held. Removes the favourite if there is one.
Status db_remove_favorite(Database& db, int64_t playlist_id, std::string_view content_type,
                          std::string_view ref);
// DbState held. "content_type:ref" of every favourite of one playlist or all, in no order.
Result<std::vector<std::string>> db_favorite_keys(Database& db, OptInt playlist_id);
// DbState held. Favourite channels or movies of content_type, newest first; id negative when
// gone from the catalogue.
Result<std::vector<ChannelRow>> db_list_favorite_channels(Database& db,
                                                          std::string_view content_type,
                                                          OptInt playlist_id);
// DbState held. Favourite series, newest first.
Result<std::vector<SeriesRow>> db_list_favorite_series(Database& db, OptInt playlist_id);

// The start of saved addresses, and the start they take instead.
struct AddressMove {
  std::string from;
  std::string to;
};

// DbState held, inside the caller's transaction. Every favourite and history entry of the
// playlist whose url or ref begins with a move's from begins with its to instead; ids, times
// and every other field stay. An entry whose new ref names an item the table already holds under
// it goes, and that one stays.
Status db_move_saved_addresses(Database& db, int64_t playlist_id,
                               std::span<const AddressMove> moves);

// DbState held. Records a viewing: a known item keeps its row and id and takes the new values.
Status db_add_history(Database& db, const FavoriteInput& item);
// DbState held. Empties the history of every playlist.
Status db_clear_history(Database& db);
// DbState held. Watched channels or movies of content_type, latest first, at most limit.
Result<std::vector<ChannelRow>> db_list_history_channels(Database& db,
                                                         std::string_view content_type,
                                                         OptInt playlist_id, int64_t limit);
// DbState held. Watched series, latest first, at most limit.
Result<std::vector<SeriesRow>> db_list_history_series(Database& db, OptInt playlist_id,
                                                      int64_t limit);

}  // namespace lumora::store
