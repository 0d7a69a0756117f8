// add_history and clear_history.
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "commands/favorite_input_reader.hpp"
#include "commands/store_frame.hpp"
#include "store/store.hpp"

namespace lumora::commands {

// Takes the same record as add_favorite, with the same two forms and errors, but under the key
// "item". The job owns the record, since it runs after this function has returned.
Result<StoreJob> read_add_history(const Args& args, AppState&) {
  LUMORA_ASSIGN(item, deserialize_favorite_input(args, "item"));
  return store_job_null("db_job_add_history", [item = std::move(item)](store::Database& db) {
    return store::db_add_history(db, item);
  });
}

// No argument is read, so this reader cannot fail and the store is given no playlist to limit the
// clearing to.
Result<StoreJob> read_clear_history(const Args&, AppState&) {
  return store_job_null("db_job_clear_history",
                        [](store::Database& db) { return store::db_clear_history(db); });
}

}  // namespace lumora::commands
