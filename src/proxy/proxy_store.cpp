// Loading and storing the proxy settings, and the jobs of get_proxy and set_proxy.
#include "proxy/proxy_store.hpp"

#include <utility>

#include "store/settings.hpp"

namespace lumora::proxy {
namespace {

bool has_password(const ProxyConfig& config) {
  return config.password && !config.password->empty();
}

std::string json_without_password(ProxyConfig config) {
  config.password.reset();
  return serialize_proxy_config(config);
}

}  // namespace

Result<std::optional<ProxyConfig>> db_load_proxy_config(store::Database& db,
                                                        store::PasswordVault& vault) {
  auto stored = store::db_get_setting(db, kProxySettingKey);
  if (!stored) return std::move(stored).take_error();
  if (!*stored) return std::optional<ProxyConfig>();
  auto config = deserialize_proxy_config(**stored);
  if (!config) return std::optional<ProxyConfig>();  // unreadable: left as it is, not logged

  if (has_password(*config)) {
    // A password still in the setting: the vault refused it before, or an older build kept it
    // there. Once the vault holds it, the setting drops it; a failed rewrite is retried next load.
    if (vault.write_vault_entry(kProxyVaultEntry, *config->password))
      (void)store::db_set_setting(db, kProxySettingKey, json_without_password(*config));
  } else {
    config->password = vault.read_vault_entry(kProxyVaultEntry);
  }
  return std::optional<ProxyConfig>(std::move(*config));
}

Status db_store_proxy_config(store::Database& db, store::PasswordVault& vault,
                             const ProxyConfig& config) {
  std::string text;
  if (has_password(config)) {
    // A refused password stays in the setting, the one place it survives a restart.
    text = vault.write_vault_entry(kProxyVaultEntry, *config.password)
               ? json_without_password(config)
               : serialize_proxy_config(config);
  } else {
    vault.delete_vault_entry(kProxyVaultEntry);
    text = json_without_password(config);
  }
  return store::db_set_setting(db, kProxySettingKey, text);
}

void apply_stored_proxy(store::Database& db, store::PasswordVault& vault, ProxyState& state) {
  auto loaded = db_load_proxy_config(db, vault);
  if (loaded && *loaded) set_proxy_config(state, std::move(**loaded));
}

Result<JsonText> db_job_get_proxy(store::Database& db, store::PasswordVault& vault) {
  auto loaded = db_load_proxy_config(db, vault);
  if (!loaded) return std::move(loaded).take_error();
  return serialize_proxy_config(loaded->value_or(ProxyConfig{}));
}

Result<JsonText> db_job_set_proxy(store::Database& db, store::PasswordVault& vault,
                                  ProxyState& state, ProxyConfig config) {
  // An enabled record no client can use would leave the image fetches going through the
  // environment's proxy or directly, against the user's choice.
  LUMORA_TRY(check_usable_proxy_config(config));
  LUMORA_TRY(db_store_proxy_config(db, vault, config));
  set_proxy_config(state, std::move(config));
  return json_null();
}

}  // namespace lumora::proxy
