// add_favorite, remove_favorite and favorite_keys.
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/favorite_input_reader.hpp"
#include "commands/store_frame.hpp"
#include "store/store.hpp"

namespace lumora::commands {

// Only the arguments are read here; the write happens when the job is run with a database. The
// lambda therefore owns the item instead of pointing into args.
Result<StoreJob> read_add_favorite(const Args& args, AppState&) {
  LUMORA_ASSIGN(item, deserialize_favorite_input(args, "fav"));
  return store_job_null("db_job_add_favorite", [item = std::move(item)](store::Database& db) {
    return store::db_add_favorite(db, item);
  });
}

// The arguments are read one by one and the first bad one ends the reading, so a call with several
// faults reports playlistId before contentType before itemRef.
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

// The playlist id may be absent, and the empty optional is handed to the store as it is. Unlike
// the two writes above, this job has a result, which string_list_response turns into the reply.
Result<StoreJob> read_favorite_keys(const Args& args, AppState&) {
  LUMORA_ASSIGN(playlist_id, args.opt_integer("playlistId"));
  return read_job(
      "db_job_favorite_keys",
      [playlist_id](store::Database& db) { return store::db_favorite_keys(db, playlist_id); },
      store::string_list_response);
}

}  // namespace lumora::commands
