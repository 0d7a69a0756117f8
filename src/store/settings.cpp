// Reading and writing one setting of the settings table.
#include "store/settings.hpp"

#include "store/text.hpp"

namespace lumora::store {

// Looks up and upserts single settings by key; both paths bind the key through bind_text, so one
// that is not valid UTF-8 is repaired alike and still finds its row.
Result<std::optional<std::string>> db_get_setting(Database& db, std::string_view key) {
  auto stmt = db.prepare("SELECT value FROM settings WHERE key = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(bind_text(*stmt, 1, key));
  auto row = stmt->step();
  if (!row) return std::move(row).take_error();
  // No row is a success holding nothing, which keeps an unset key apart from a failed read.
  if (!*row) return std::optional<std::string>();
  return stmt->column_opt_text(0);
}

Status db_set_setting(Database& db, std::string_view key, std::string_view value) {
  // key is the primary key: a second write of "proxy" conflicts and updates that row's value
  // instead of failing.
  auto stmt = db.prepare(
      "INSERT INTO settings (key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(bind_text(*stmt, 1, key));
  LUMORA_TRY(bind_text(*stmt, 2, value));
  return stmt->run();
}

}  // namespace lumora::store
