// list_playlists, delete_playlist, rename_playlist, get_playlist_source and content_counts.
#include <memory>
#include <string>

#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "common/utf8.hpp"
#include "store/store.hpp"

namespace lumora::commands {

// Turns the playlist commands' arguments into store jobs: a job name, a function to run on the
// database and, where there is something to return, one that shapes the reply. The database is not
// touched here; start_store_command posts the job to the blocking pool and passes it the Database
// there. The functions therefore capture what they need by value, as args is gone by the time they
// run.
Result<StoreJob> read_list_playlists(const Args&, AppState&) {
  return read_job(
      "db_job_list_playlists", [](store::Database& db) { return store::db_list_playlists(db); },
      store::playlist_summaries_response);
}

Result<StoreJob> read_delete_playlist(const Args& args, AppState& app) {
  LUMORA_ASSIGN(id, args.integer("id"));
  // The job keeps its own copy of the vault pointer and does not reach back into app from the
  // pool.
  return store_job_null("db_job_delete_playlist", [vault = app.vault, id](store::Database& db) {
    return store::db_delete_playlist(db, *vault, id);
  });
}

Result<StoreJob> read_rename_playlist(const Args& args, AppState&) {
  LUMORA_ASSIGN(id, args.integer("id"));
  LUMORA_ASSIGN(name, args.text("name"));
  return store_job_null("db_job_rename_playlist",
                        [id, name = std::move(name)](store::Database& db) {
                          // The page's text is valid UTF-8 (the JSON reader checked it).
                          return store::db_rename_playlist(db, id, common::trim_unicode(name));
                        });
}

Result<StoreJob> read_get_playlist_source(const Args& args, AppState& app) {
  LUMORA_ASSIGN(id, args.integer("id"));
  return store_job(
      "db_job_get_playlist_source",
      [vault = app.vault, id](store::Database& db) {
        return store::db_get_playlist_source(db, *vault, id);
      },
      [](const store::PlaylistSource& source) -> Result<JsonText> {
        return to_json_text(store::serialize_playlist_source(source));
      });
}

Result<StoreJob> read_content_counts(const Args& args, AppState&) {
  // An absent "playlistId" is no error: the empty optional is passed on to the count.
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return read_job(
      "db_job_content_counts",
      [playlist_id](store::Database& db) { return store::db_content_counts(db, playlist_id); },
      [](const store::ContentCounts& counts) -> Result<JsonText> {
        return to_json_text(store::serialize_content_counts(counts));
      });
}

}  // namespace lumora::commands
