// Playlist rows: listing, insertion, rename, update with the password's place, deletion, and
// the reads that refresh, update and the Xtream commands need.
#include "store/playlists.hpp"

#include "store/rows.hpp"
#include "store/text.hpp"

namespace lumora::store {

// Stores playlists as rows and keeps each password either in the row's column or in the vault
// entry named after the row id. Reads take both places into account through db_resolve_password,
// so callers get one password wherever it lies. Writes put the password in the column first and
// move it to the vault afterwards, which keeps it readable if the vault refuses. Because row ids
// can be reused, inserting and deleting a playlist also clear the vault entry of that id. The
// row-only functions leave the vault alone, so that a caller can finish its transaction before
// calling db_store_playlist_password.
std::string_view playlist_kind_text(PlaylistKind kind) {
  return kind == PlaylistKind::Xtream ? "xtream" : "m3u_url";
}

PlaylistKind playlist_kind_from_text(std::string_view text) {
  return text == "xtream" ? PlaylistKind::Xtream : PlaylistKind::M3uUrl;
}

// The result has three outcomes: an error, a success holding an empty optional at the end of the
// rows, and a success holding a summary. Columns are read by position, so the SELECT in
// db_list_playlists must keep the same order.
Result<std::optional<PlaylistSummary>> next_playlist_row(Statement& stmt) {
  auto has_row = stmt.step();
  if (!has_row) return std::move(has_row).take_error();
  if (!*has_row) return std::optional<PlaylistSummary>();
  auto id = stmt.column_int(0);
  if (!id) return std::move(id).take_error();
  auto name = stmt.column_text(1);
  if (!name) return std::move(name).take_error();
  auto kind = stmt.column_text(2);
  if (!kind) return std::move(kind).take_error();
  auto count = stmt.column_int(3);
  if (!count) return std::move(count).take_error();
  auto username = stmt.column_opt_text(4);
  if (!username) return std::move(username).take_error();
  return std::optional<PlaylistSummary>(PlaylistSummary{
      *id, std::move(*name), playlist_kind_from_text(*kind), *count, std::move(*username)});
}

Result<std::vector<PlaylistSummary>> db_list_playlists(Database& db) {
  // The count is a subquery per playlist, so a playlist without channels still lists, with 0.
  auto stmt = db.prepare(
      "SELECT p.id, p.name, p.kind, "
      "(SELECT COUNT(*) FROM channels c WHERE c.playlist_id = p.id), p.username "
      "FROM playlists p ORDER BY p.created_at");
  if (!stmt) return std::move(stmt).take_error();
  return collect_rows(*stmt, next_playlist_row);
}

Result<int64_t> db_insert_playlist_row(Database& db, const NewPlaylist& playlist) {
  auto stmt = db.prepare(
      "INSERT INTO playlists (name, kind, url, username, password) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(bind_text(*stmt, 1, playlist.name));
  LUMORA_TRY(stmt->bind(2, playlist_kind_text(playlist.kind)));
  LUMORA_TRY(bind_text(*stmt, 3, opt_view(playlist.url)));
  LUMORA_TRY(bind_text(*stmt, 4, opt_view(playlist.username)));
  LUMORA_TRY(stmt->bind(5, opt_view(playlist.password)));
  LUMORA_TRY(stmt->run());
  // This must follow the insert directly: another insert on the same connection would change the
  // value.
  return db.last_insert_rowid();
}

Result<int64_t> db_insert_playlist(Database& db, PasswordVault& vault,
                                   const NewPlaylist& playlist) {
  auto id = db_insert_playlist_row(db, playlist);
  // A failed insert leaves before the vault is touched, since there is no id to clear.
  if (!id) return id;
  // SQLite hands out the id of a deleted last row again; an entry left under it (a delete
  // whose vault call failed, an older install) must not become this playlist's password.
  vault.delete_vault_entry(playlist_vault_entry(*id));
  return id;
}

Status db_delete_playlist(Database& db, PasswordVault& vault, int64_t id) {
  auto stmt = db.prepare("DELETE FROM playlists WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, id));
  // The row goes first: if the DELETE fails, the function returns here and the playlist keeps its
  // vault entry, so its password still resolves.
  LUMORA_TRY(stmt->run());
  vault.delete_vault_entry(playlist_vault_entry(id));
  return Ok();
}

Status db_rename_playlist(Database& db, int64_t id, std::string_view name) {
  auto stmt = db.prepare("UPDATE playlists SET name = ?2 WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, id));
  LUMORA_TRY(bind_text(*stmt, 2, name));
  return stmt->run();
}

namespace {

// Columns 0-3 of the row (kind, url, username, password) as its source, password resolved.
Result<PlaylistSource> read_source_columns(Statement& row, PasswordVault& vault, int64_t id) {
  auto kind = row.column_text(0);
  if (!kind) return std::move(kind).take_error();
  auto url = row.column_opt_text(1);
  if (!url) return std::move(url).take_error();
  auto username = row.column_opt_text(2);
  if (!username) return std::move(username).take_error();
  auto password = row.column_opt_text(3);
  if (!password) return std::move(password).take_error();
  // The vault is asked only when the column is NULL or empty. For id 7 with a NULL column, the
  // password is read from the entry "playlist-7".
  return PlaylistSource{std::move(*kind), url->value_or(""), username->value_or(""),
                        db_resolve_password(vault, id, *password)};
}

}  // namespace

Result<PlaylistSource> db_get_playlist_source(Database& db, PasswordVault& vault, int64_t id) {
  auto stmt = db.prepare("SELECT kind, url, username, password FROM playlists WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, id));
  return query_one(*stmt, [&](Statement& row) { return read_source_columns(row, vault, id); });
}

Result<PlaylistStamp> db_get_playlist_stamp(Database& db, PasswordVault& vault, int64_t id) {
  auto stmt =
      db.prepare("SELECT kind, url, username, password, created_at FROM playlists WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, id));
  return query_one(*stmt, [&](Statement& row) -> Result<PlaylistStamp> {
    auto source = read_source_columns(row, vault, id);
    if (!source) return std::move(source).take_error();
    auto created_at = row.column_int(4);
    if (!created_at) return std::move(created_at).take_error();
    return PlaylistStamp{*created_at, std::move(source).value()};
  });
}

Result<XtreamCredentials> db_get_xtream_credentials(Database& db, PasswordVault& vault,
                                                    int64_t id) {
  // Without kind in the SELECT, each column sits one place lower than read_source_columns expects,
  // which is why this query reads its columns itself.
  auto stmt = db.prepare("SELECT url, username, password FROM playlists WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, id));
  return query_one(*stmt, [&](Statement& row) -> Result<XtreamCredentials> {
    auto url = row.column_opt_text(0);
    if (!url) return std::move(url).take_error();
    auto username = row.column_opt_text(1);
    if (!username) return std::move(username).take_error();
    auto password = row.column_opt_text(2);
    if (!password) return std::move(password).take_error();
    return XtreamCredentials{url->value_or(""), username->value_or(""),
                             db_resolve_password(vault, id, *password)};
  });
}

Status db_update_playlist_row(Database& db, int64_t id, std::string_view name, OptText url,
                              OptText username, OptText password) {
  // An empty password counts as none, so the column then becomes NULL rather than an empty text.
  const bool has_password = password && !password->empty();
  auto stmt = db.prepare(
      "UPDATE playlists SET name = ?2, url = ?3, username = ?4, password = ?5 WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, id));
  LUMORA_TRY(bind_text(*stmt, 2, name));
  LUMORA_TRY(bind_text(*stmt, 3, url));
  LUMORA_TRY(bind_text(*stmt, 4, username));
  // The column holds the password until the vault has taken it (the move clears it).
  LUMORA_TRY(stmt->bind(5, has_password ? password : OptText()));
  return stmt->run();
}

Status db_store_playlist_password(Database& db, PasswordVault& vault, int64_t id,
                                  OptText password) {
  // The column needs no work here, because db_update_playlist_row has already set it to NULL for
  // an absent or empty password.
  if (!password || password->empty()) {
    vault.delete_vault_entry(playlist_vault_entry(id));
    return Ok();
  }
  // Only an error is passed on. A false value means that the vault refused and the password stays
  // in the column, where db_resolve_password finds it first, so that counts as success.
  auto moved = db_move_password_to_vault(db, vault, id, *password);
  if (!moved) return std::move(moved).take_error();
  return Ok();
}

namespace {

// The playlist UPDATE and the password's move; inside the caller's savepoint.
Status update_playlist_row(Database& db, PasswordVault& vault, int64_t id, std::string_view name,
                           OptText url, OptText username, OptText password) {
  // The change count read next belongs to this UPDATE, so no other writing statement may come
  // between the two.
  LUMORA_TRY(db_update_playlist_row(db, id, name, url, username, password));
  // No row, no vault change: an entry written for an unknown id would later attach itself to
  // the playlist that gets that id.
  if (db.changes() == 0) return Ok();
  return db_store_playlist_password(db, vault, id, password);
}

}  // namespace

Status db_update_playlist(Database& db, PasswordVault& vault, int64_t id, std::string_view name,
                          OptText url, OptText username, OptText password) {
  // A savepoint, so that a failed password move leaves the row as it was; it also nests in a
  // caller's transaction.
  LUMORA_TRY(db.execute_batch("SAVEPOINT update_playlist"));
  Status status = update_playlist_row(db, vault, id, name, url, username, password);
  // The status now carries the outcome of the release, so a release that fails also leads to the
  // rollback below.
  if (status) status = db.execute_batch("RELEASE update_playlist");
  // ROLLBACK TO undoes the changes but keeps the savepoint open, so it still has to be released.
  // The result is dropped so that the caller sees the error that caused the rollback.
  if (!status) (void)db.execute_batch("ROLLBACK TO update_playlist; RELEASE update_playlist");
  return status;
}

}  // namespace lumora::store
