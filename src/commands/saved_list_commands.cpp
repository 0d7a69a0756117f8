// list_favorite_channels, list_favorite_series, list_history_channels and list_history_series:
// the saved lists, read by one reader for the channel lists and one for the series lists.
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "store/store.hpp"

namespace lumora::commands {
namespace {

using ChannelList = Result<std::vector<store::ChannelRow>> (*)(store::Database& db,
                                                               std::string_view content_type,
                                                               store::OptInt playlist_id);
using SeriesList = Result<std::vector<store::SeriesRow>> (*)(store::Database& db,
                                                             store::OptInt playlist_id);

// A channel list of "contentType" (required) and "playlistId" (optional).
Result<StoreJob> read_channel_list(const Args& args, ChannelList list) {
  // Read before "playlistId", so its error is the one reported when both are wrong.
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  // One reader serves several commands, so the job's name is derived from args instead of being a
  // literal as in the single-command readers.
  return read_job(
      store_job_name(args),
      [list, content_type = std::move(content_type), playlist_id](store::Database& db) {
        // list takes a string_view, so the job must own the text: content_type is moved into the
        // function object and outlives the call. list itself is a plain function pointer and is
        // copied freely.
        return list(db, content_type, playlist_id);
      },
      store::channel_rows_response);
}

// A series list of "playlistId" (optional).
Result<StoreJob> read_series_list(const Args& args, SeriesList list) {
  // The only argument; when it is absent, list receives an empty optional.
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return read_job(
      store_job_name(args),
      [list, playlist_id](store::Database& db) { return list(db, playlist_id); },
      store::series_rows_response);
}

// The history lists read the newest kHistoryListLimit entries.
Result<std::vector<store::ChannelRow>> history_channels(store::Database& db,
                                                        std::string_view content_type,
                                                        store::OptInt playlist_id) {
  // The store's function takes a limit that ChannelList has no place for. This wrapper fills it
  // in, which gives the history list the same signature as the favorites list.
  return store::db_list_history_channels(db, content_type, playlist_id, store::kHistoryListLimit);
}
Result<std::vector<store::SeriesRow>> history_series(store::Database& db,
                                                     store::OptInt playlist_id) {
  // The same adaptation for SeriesList.
  return store::db_list_history_series(db, playlist_id, store::kHistoryListLimit);
}

}  // namespace

// The store's function already matches ChannelList, so it is passed directly, without a wrapper.
Result<StoreJob> read_list_favorite_channels(const Args& args, AppState&) {
  return read_channel_list(args, store::db_list_favorite_channels);
}
Result<StoreJob> read_list_favorite_series(const Args& args, AppState&) {
  return read_series_list(args, store::db_list_favorite_series);
}
// Passes the wrapper above, not the store's function, whose extra limit parameter would not fit
// the pointer type.
Result<StoreJob> read_list_history_channels(const Args& args, AppState&) {
  return read_channel_list(args, history_channels);
}
// Shares its reader with the favorite series, so both accept the same argument and shape their
// replies alike; they differ in the list function and in the job name.
Result<StoreJob> read_list_history_series(const Args& args, AppState&) {
  return read_series_list(args, history_series);
}

}  // namespace lumora::commands
