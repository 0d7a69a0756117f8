// The stored proxy (setting "proxy" without its password, the password in the vault entry
// "proxy-password") and the blocking jobs of the commands get_proxy and set_proxy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "proxy/proxy_config.hpp"
#include "proxy/proxy_state.hpp"
#include "store/database.hpp"
#include "store/password_vault.hpp"

namespace lumora::proxy {

inline constexpr std::string_view kProxySettingKey = "proxy";
inline constexpr std::string_view kProxyVaultEntry = "proxy-password";

// DbState held (or set-up, before it is shared). The stored record with its password: none
// when the setting is absent or unreadable; the database's error text when it cannot be read.
// A password still in the setting moves to the vault (the setting rewritten without it).
Result<std::optional<ProxyConfig>> db_load_proxy_config(store::Database& db,
                                                        store::PasswordVault& vault);

// DbState held. Stores config: a non-empty password into the vault (into the setting too when
// the vault refuses it), an absent or empty one deletes the vault entry; then the setting.
Status db_store_proxy_config(store::Database& db, store::PasswordVault& vault,
                             const ProxyConfig& config);

// Set-up, main thread, before DbState is shared. Loads the stored record and, when there is
// one, makes it the proxy in use; a failed read or an unreadable setting applies nothing.
void apply_stored_proxy(store::Database& db, store::PasswordVault& vault, ProxyState& state);

// Blocking pool, DbState held by the caller for the whole call. Reply of get_proxy: the stored
// record's JSON text, password included, or the default record when nothing readable is stored;
// else the database's error text.
Result<JsonText> db_job_get_proxy(store::Database& db, store::PasswordVault& vault);

// Blocking pool, DbState held by the caller for the whole call (so stores and applies stay in
// one order). Reply of set_proxy: refuses a record check_usable_proxy_config refuses (with its
// reason, nothing stored or applied); else stores config and, only when that succeeded, makes
// it the proxy in use as received; "null" on success, else the database's error text.
Result<JsonText> db_job_set_proxy(store::Database& db, store::PasswordVault& vault,
                                  ProxyState& state, ProxyConfig config);

}  // namespace lumora::proxy
