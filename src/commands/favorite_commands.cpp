// add_favorite, remove_favorite, favorite_keys, list_favorite_channels, list_favorite_series.
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/favorite_input_reader.hpp"
#include "commands/store_frame.hpp"
#include "store/store.hpp"

namespace lumora::commands {
namespace {

Result<StoreJob> read_add_favorite(const Args& args, AppState&) {
  LUMORA_ASSIGN(item, deserialize_favorite_input(args, "fav"));
  return store_job_null("db_job_add_favorite", [item = std::move(item)](store::Database& db) {
    return store::db_add_favorite(db, item);
  });
}

Result<StoreJob> read_remove_favorite(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.integer("playlistId"));
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  LUMORA_ASSIGN(item_ref, args.text("itemRef"));
  return store_job_null("db_job_remove_favorite",
                        [playlist_id, content_type = std::move(content_type),
                         item_ref = std::move(item_ref)](store::Database& db) {
                          return store::db_remove_favorite(db, playlist_id, content_type, item_ref);
                        });
}

Result<StoreJob> read_favorite_keys(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return store_job(
      "db_job_favorite_keys",
      [playlist_id](store::Database& db) { return store::db_favorite_keys(db, playlist_id); },
      [](const std::vector<std::string>& keys) -> Result<std::string> {
        return store::string_list_response(keys);
      });
}

Result<StoreJob> read_list_favorite_channels(const Args& args, AppState&) {
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return store_job(
      "db_job_list_favorite_channels",
      [content_type = std::move(content_type), playlist_id](store::Database& db) {
        return store::db_list_favorite_channels(db, content_type, playlist_id);
      },
      [](const std::vector<store::ChannelRow>& rows) -> Result<std::string> {
        return store::channel_rows_response(rows);
      });
}

Result<StoreJob> read_list_favorite_series(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return store_job(
      "db_job_list_favorite_series",
      [playlist_id](store::Database& db) {
        return store::db_list_favorite_series(db, playlist_id);
      },
      [](const std::vector<store::SeriesRow>& rows) -> Result<std::string> {
        return store::series_rows_response(rows);
      });
}

}  // namespace

void add_favorite(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_add_favorite);
}
void remove_favorite(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_remove_favorite);
}
void favorite_keys(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_favorite_keys);
}
void list_favorite_channels(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_list_favorite_channels);
}
void list_favorite_series(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_list_favorite_series);
}

}  // namespace lumora::commands
