// Playlist and proxy passwords: the OS vault through a VaultBackend, with vault_fallback for the
// secrets it refused during this run, and the link between a playlists row and its entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "store/database.hpp"
#include "store/vault.hpp"

namespace lumora::store {

// The OS vault keeps at most 2,560 bytes of UTF-16LE: longer secrets are refused.
inline constexpr size_t kVaultMaxSecretUtf16Units = 1280;

// The vault entry name of a playlist's password: "playlist-" and the id in decimal.
std::string playlist_vault_entry(int64_t playlist_id);

// The three vault operations over one backend, plus vault_fallback. The fallback mutex is held
// only for the map access, never while the backend is called; callers holding the DbState lock
// may call in (lock order: DbState, then vault_fallback).
class PasswordVault {
 public:
  explicit PasswordVault(std::shared_ptr<VaultBackend> backend);

  PasswordVault(const PasswordVault&) = delete;
  PasswordVault& operator=(const PasswordVault&) = delete;

  // Any thread; blocks while the backend answers. The stored secret, else the one remembered
  // in vault_fallback, else none.
  std::optional<std::string> read_vault_entry(std::string_view name);
  // Any thread; blocks while the backend answers. True when the backend now holds secret; false
  // when it refused (a secret over 1,280 UTF-16 units always is) and vault_fallback keeps it.
  bool write_vault_entry(std::string_view name, std::string_view secret);
  // Any thread; blocks while the backend answers. Removes the entry and its fallback copy.
  void delete_vault_entry(std::string_view name);

 private:
  void forget_fallback(std::string_view name);

  std::shared_ptr<VaultBackend> backend_;
  std::mutex fallback_mutex_;
  std::map<std::string, std::string, std::less<>> vault_fallback_;
};

// DbState held. The password of a playlist: the column when it holds a non-empty text, else
// its vault entry, else the empty text.
std::string db_resolve_password(PasswordVault& vault, int64_t playlist_id,
                                const std::optional<std::string>& column);

// DbState held. Writes password to the playlist's vault entry; when the vault took it, clears
// the column and returns true (or the UPDATE's error, the entry staying written). False when
// the vault refused: the column is left as it is. Callers pass a non-empty password.
Result<bool> db_move_password_to_vault(Database& db, PasswordVault& vault, int64_t playlist_id,
                                       std::string_view password);

// DbState held (set-up). Moves every non-empty password still in the playlists table into the
// vault; each move's outcome is ignored. Fails only when the rows cannot be read.
Status db_move_stored_passwords_to_vault(Database& db, PasswordVault& vault);

}  // namespace lumora::store
