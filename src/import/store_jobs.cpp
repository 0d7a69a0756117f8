// The store jobs of the imports: the read of a playlist that is fetched again, and the saves.
// Each save writes its row and its content in one transaction, so a failure leaves the store as
// it was; the vault is written only after the commit, so it never holds a password for a row
// that was not saved.
#include "import/pipeline.hpp"

namespace lumora::import {
namespace {

store::OptText view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

Status write_content(store::Database& db, int64_t id, const CatalogueContent& content) {
  return store::db_write_playlist_contents(db, id, {content.live, content.movies}, content.series);
}

// Inside the save's transaction: the playlist is the one the import read.
Status check_stamp(store::Database& db, store::PasswordVault& vault, int64_t id,
                   const store::PlaylistStamp& stamp) {
  auto now = store::db_get_playlist_stamp(db, vault, id);
  if (!now) {
    if (now.error() == store::kNoRowsError) return Err(std::string(kPlaylistChanged));
    return std::move(now).take_error();
  }
  if (!(*now == stamp)) return Err(std::string(kPlaylistChanged));
  return Ok();
}

// After the commit: the content is saved whatever the vault does. A column the store could not
// clear keeps the password readable, and set-up moves it at the next start.
void store_password(app::AppState& app, std::string_view command, store::Database& db, int64_t id,
                    const std::optional<std::string>& password) {
  Status stored = store::db_store_playlist_password(db, *app.vault, id, view(password));
  if (!stored)
    app.log->write("aviso " + std::string(command) +
                   ": la clave queda en la base de datos: " + stored.error());
}

}  // namespace

Result<StoredPlaylist> db_job_read_playlist(app::AppState& app, int64_t id) {
  return app.db->with_db([&](store::Database& db) -> Result<StoredPlaylist> {
    auto stamp = store::db_get_playlist_stamp(db, *app.vault, id);
    if (!stamp) return std::move(stamp).take_error();
    auto counts = store::db_content_counts(db, id);
    if (!counts) return std::move(counts).take_error();
    return StoredPlaylist{std::move(*stamp), *counts};
  });
}

Result<store::PlaylistSummary> save_new_playlist(app::AppState& app, std::string_view command,
                                                 const store::NewPlaylist& playlist,
                                                 const CatalogueContent& content) {
  return app.db->with_db([&](store::Database& db) -> Result<store::PlaylistSummary> {
    auto transaction = store::Transaction::begin(db);
    if (!transaction) return std::move(transaction).take_error();
    auto id = store::db_insert_playlist_row(db, playlist);
    if (!id) return std::move(id).take_error();
    LUMORA_TRY(write_content(db, *id, content));
    LUMORA_TRY(transaction->commit());
    // Also clears an entry left under a reused id when there is no password.
    store_password(app, command, db, *id, playlist.password);
    return store::PlaylistSummary{*id, playlist.name, playlist.kind, content.channel_count(),
                                  playlist.username};
  });
}

Status db_job_update_playlist(app::AppState& app, std::string_view command,
                              const PlaylistEdit& edit, const store::PlaylistStamp& stamp,
                              std::span<const store::AddressMove> saved_moves,
                              const CatalogueContent& content) {
  return app.db->with_db([&](store::Database& db) -> Status {
    auto transaction = store::Transaction::begin(db);
    if (!transaction) return std::move(transaction).take_error();
    LUMORA_TRY(check_stamp(db, *app.vault, edit.id, stamp));
    LUMORA_TRY(store::db_update_playlist_row(db, edit.id, edit.name, edit.url, view(edit.username),
                                             view(edit.password)));
    LUMORA_TRY(store::db_move_saved_addresses(db, edit.id, saved_moves));
    LUMORA_TRY(write_content(db, edit.id, content));
    LUMORA_TRY(transaction->commit());
    store_password(app, command, db, edit.id, edit.password);
    return Ok();
  });
}

Status db_job_refresh_playlist(app::AppState& app, int64_t id, const store::PlaylistStamp& stamp,
                               const CatalogueContent& content) {
  return app.db->with_db([&](store::Database& db) -> Status {
    auto transaction = store::Transaction::begin(db);
    if (!transaction) return std::move(transaction).take_error();
    LUMORA_TRY(check_stamp(db, *app.vault, id, stamp));
    LUMORA_TRY(write_content(db, id, content));
    return transaction->commit();
  });
}

JsonText playlist_summary_response(const store::PlaylistSummary& summary) {
  return to_json_text(store::serialize_playlist_summary(summary));
}

}  // namespace lumora::import
