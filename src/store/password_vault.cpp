// The vault operations with their fallback memory, and the playlist rows they belong to.
#include "store/password_vault.hpp"

#include <utility>
#include <vector>

#include "common/utf8.hpp"

namespace lumora::store {

std::string playlist_vault_entry(int64_t playlist_id) {
  return "playlist-" + std::to_string(playlist_id);
}

PasswordVault::PasswordVault(std::shared_ptr<VaultBackend> backend)
    : backend_(std::move(backend)) {}

std::optional<std::string> PasswordVault::read_vault_entry(std::string_view name) {
  if (backend_) {
    auto secret = backend_->read(name);
    // A secret that is not text reads as absent, like an undecodable credential blob.
    if (secret && common::is_valid_utf8(*secret)) return secret;
  }
  std::lock_guard lock(fallback_mutex_);
  auto it = vault_fallback_.find(name);
  if (it == vault_fallback_.end()) return std::nullopt;
  return it->second;
}

bool PasswordVault::write_vault_entry(std::string_view name, std::string_view secret) {
  if (backend_) {
    // The old entry goes first, so that after a refusal the fallback, not an older secret,
    // is what reads back.
    backend_->remove(name);
    // Only text fits an entry, and only up to the vault's blob size.
    if (common::is_valid_utf8(secret) &&
        common::count_utf16_units(secret) <= kVaultMaxSecretUtf16Units &&
        backend_->write(name, secret)) {
      // An earlier refused secret must not read back should the backend go away later.
      forget_fallback(name);
      return true;
    }
  }
  std::lock_guard lock(fallback_mutex_);
  vault_fallback_.insert_or_assign(std::string(name), std::string(secret));
  return false;
}

void PasswordVault::delete_vault_entry(std::string_view name) {
  if (backend_) backend_->remove(name);
  forget_fallback(name);
}

void PasswordVault::forget_fallback(std::string_view name) {
  std::lock_guard lock(fallback_mutex_);
  auto it = vault_fallback_.find(name);
  if (it != vault_fallback_.end()) vault_fallback_.erase(it);
}

std::string db_resolve_password(PasswordVault& vault, int64_t playlist_id,
                                const std::optional<std::string>& column) {
  if (column && !column->empty()) return *column;
  return vault.read_vault_entry(playlist_vault_entry(playlist_id)).value_or("");
}

Result<bool> db_move_password_to_vault(Database& db, PasswordVault& vault, int64_t playlist_id,
                                       std::string_view password) {
  if (!vault.write_vault_entry(playlist_vault_entry(playlist_id), password)) return false;
  auto stmt = db.prepare("UPDATE playlists SET password = NULL WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, playlist_id));
  LUMORA_TRY(stmt->run());
  return true;
}

Status db_move_stored_passwords_to_vault(Database& db, PasswordVault& vault) {
  std::vector<std::pair<int64_t, std::string>> stored;
  {
    auto stmt = db.prepare("SELECT id, password FROM playlists WHERE password <> ''");
    if (!stmt) return std::move(stmt).take_error();
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::move(row).take_error();
      if (!*row) break;
      auto id = stmt->column_int(0);
      auto password = stmt->column_text(1);
      if (!id) return std::move(id).take_error();
      if (!password) return std::move(password).take_error();
      stored.emplace_back(*id, std::move(*password));
    }
  }
  for (const auto& [id, password] : stored)
    (void)db_move_password_to_vault(db, vault, id, password);
  return Ok();
}

}  // namespace lumora::store
