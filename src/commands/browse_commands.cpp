// list_categories, list_channels and list_series.
#include <optional>
#include <string>

#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "store/store.hpp"

namespace lumora::commands {
namespace {

store::OptText view(const std::optional<std::string>& text) {
  return text ? store::OptText(*text) : std::nullopt;
}

Result<StoreJob> read_list_categories(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  return store_job(
      "db_job_list_categories",
      [playlist_id, content_type = std::move(content_type)](store::Database& db) {
        return store::db_list_categories(db, playlist_id, content_type);
      },
      [](const std::vector<std::string>& titles) -> Result<std::string> {
        return store::string_list_response(titles);
      });
}

Result<StoreJob> read_list_channels(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  LUMORA_ASSIGN(group, args.opt_text("group"));
  LUMORA_ASSIGN(search, args.opt_text("search"));
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  LUMORA_ASSIGN(limit, args.opt_integer("limit"));
  LUMORA_ASSIGN(offset, args.opt_integer("offset"));
  return store_job(
      "db_job_list_channels",
      [playlist_id, group = std::move(group), search = std::move(search),
       content_type = std::move(content_type), limit, offset](store::Database& db) {
        return store::db_list_channels(db, playlist_id, view(group), view(search), content_type,
                                       limit, offset.value_or(0));
      },
      [](const std::vector<store::ChannelRow>& rows) -> Result<std::string> {
        return store::channel_rows_response(rows);
      });
}

Result<StoreJob> read_list_series(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  LUMORA_ASSIGN(group, args.opt_text("group"));
  LUMORA_ASSIGN(search, args.opt_text("search"));
  LUMORA_ASSIGN(limit, args.opt_integer("limit"));
  LUMORA_ASSIGN(offset, args.opt_integer("offset"));
  return store_job(
      "db_job_list_series",
      [playlist_id, group = std::move(group), search = std::move(search), limit,
       offset](store::Database& db) {
        return store::db_list_series(db, playlist_id, view(group), view(search), limit,
                                     offset.value_or(0));
      },
      [](const std::vector<store::SeriesRow>& rows) -> Result<std::string> {
        return store::series_rows_response(rows);
      });
}

}  // namespace

void list_categories(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_list_categories);
}
void list_channels(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_list_channels);
}
void list_series(AppState& app, CommandCall&& call) {
  start_store_command(app, std::move(call), read_list_series);
}

}  // namespace lumora::commands
