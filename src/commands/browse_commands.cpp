// list_categories, list_channels and list_series.
#include <optional>
#include <string>

#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "store/store.hpp"

namespace lumora::commands {
namespace {

// Keeps "no filter" apart from an empty one: an absent text gives nullopt, an empty string gives a
// present, empty value.
store::OptText view(const std::optional<std::string>& text) {
  return text ? store::OptText(*text) : std::nullopt;
}

}  // namespace

// Arguments are read before the job is built, so a bad one returns its error at once and no job
// exists. They are read in order, and the first bad one is the one reported.
Result<StoreJob> read_list_categories(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  return read_job(
      "db_job_list_categories",
      [playlist_id, content_type = std::move(content_type)](store::Database& db) {
        return store::db_list_categories(db, playlist_id, content_type);
      },
      store::string_list_response);
}

Result<StoreJob> read_list_channels(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  LUMORA_ASSIGN(group, args.opt_text("group"));
  LUMORA_ASSIGN(search, args.opt_text("search"));
  LUMORA_ASSIGN(content_type, args.text("contentType"));
  LUMORA_ASSIGN(limit, args.opt_integer("limit"));
  LUMORA_ASSIGN(offset, args.opt_integer("offset"));
  return read_job(
      "db_job_list_channels",
      [playlist_id, group = std::move(group), search = std::move(search),
       content_type = std::move(content_type), limit, offset](store::Database& db) {
        // group and search are passed from the lambda's own captured strings, which last for the
        // whole query. A missing offset becomes 0, whereas a missing limit is handed on as absent
        // for the store to handle.
        return store::db_list_channels(db, playlist_id, view(group), view(search), content_type,
                                       limit, offset.value_or(0));
      },
      store::channel_rows_response);
}

// Works like read_list_channels, but takes no contentType.
Result<StoreJob> read_list_series(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  LUMORA_ASSIGN(group, args.opt_text("group"));
  LUMORA_ASSIGN(search, args.opt_text("search"));
  LUMORA_ASSIGN(limit, args.opt_integer("limit"));
  LUMORA_ASSIGN(offset, args.opt_integer("offset"));
  return read_job(
      "db_job_list_series",
      [playlist_id, group = std::move(group), search = std::move(search), limit,
       offset](store::Database& db) {
        return store::db_list_series(db, playlist_id, view(group), view(search), limit,
                                     offset.value_or(0));
      },
      store::series_rows_response);
}

}  // namespace lumora::commands
