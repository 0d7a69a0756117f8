// add_history, clear_history, list_history_channels and list_history_series.
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/favorite_input_reader.hpp"
#include "commands/store_frame.hpp"
#include "store/store.hpp"

namespace lumora::commands {
namespace {

Result<StoreJob> read_add_history(const Args& args, AppState&) {
  LUMORA_ASSIGN(item, deserialize_favorite_input(args, "item"));
  return store_job_null("db_job_add_history", [item = std::move(item)](store::Database& db) {
    return store::db_add_history(db, item);
  });
}

Result<StoreJob> read_clear_history(const Args&, AppState&) {
  return store_job_null("db_job_clear_history",
                        [](store::Database& db) { return store::db_clear_history(db); });
}

Result<StoreJob> read_list_history_channels(const Args& args, AppState&) {
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return store_job(
      "db_job_list_history_channels",
      [content_type = std::move(content_type), playlist_id](store::Database& db) {
        return store::db_list_history_channels(db, content_type, playlist_id,
                                               store::kHistoryListLimit);
      },
      [](const std::vector<store::ChannelRow>& rows) -> Result<std::string> {
        return store::channel_rows_response(rows);
      });
}

Result<StoreJob> read_list_history_series(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return store_job(
      "db_job_list_history_series",
      [playlist_id](store::Database& db) {
        return store::db_list_history_series(db, playlist_id, store::kHistoryListLimit);
      },
      [](const std::vector<store::SeriesRow>& rows) -> Result<std::string> {
        return store::series_rows_response(rows);
      });
}

}  // namespace

void add_history(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_add_history);
}
void clear_history(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_clear_history);
}
void list_history_channels(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_list_history_channels);
}
void list_history_series(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_list_history_series);
}

}  // namespace lumora::commands
