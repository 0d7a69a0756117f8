// The process's proxy in use: replacing it, and what the bridge and the HTTP clients read of it.
#include "proxy/proxy_state.hpp"

#include <utility>

#include "proxy/proxy_route.hpp"

namespace lumora::proxy {

std::optional<ProxyConfig> ProxyState::current() const {
  std::shared_lock lock(mutex_);
  return proxy_config_;
}

std::optional<std::string> ProxyState::proxy_url() const {
  std::shared_lock lock(mutex_);
  if (!proxy_config_) return std::nullopt;
  return build_proxy_url(*proxy_config_);
}

void ProxyState::set_desktop_proxy(DesktopProxy taken) {
  std::unique_lock lock(mutex_);
  desktop_proxy_ = std::move(taken);
}

std::optional<DesktopProxy> ProxyState::desktop_proxy() const {
  std::shared_lock lock(mutex_);
  return desktop_proxy_;
}

void ProxyState::set_bridge_stopper(std::function<void()> stop) {
  std::lock_guard lock(hooks_mutex_);
  bridge_stopper_ = std::move(stop);
}

void ProxyState::add_cache_reset(std::function<void()> reset) {
  std::lock_guard lock(hooks_mutex_);
  cache_resets_.push_back(std::move(reset));
}

void set_proxy_config(ProxyState& state, ProxyConfig config) {
  // The hooks are copied out so that none runs under the hooks' own mutex.
  std::function<void()> stop_bridge;
  std::vector<std::function<void()>> resets;
  {
    std::lock_guard lock(state.hooks_mutex_);
    stop_bridge = state.bridge_stopper_;
    resets = state.cache_resets_;
  }
  // The bridge goes before the record changes. A SOCKS record keeps it: its next connections
  // ask get_socks_upstream again.
  if (!is_socks_record(config) && stop_bridge) stop_bridge();
  {
    std::unique_lock lock(state.mutex_);
    state.proxy_config_ = std::move(config);
  }
  // Emptied only once the new record is in: a client built in between would keep the old one.
  for (auto& reset : resets) reset();
}

std::optional<SocksUpstream> get_socks_upstream(const ProxyState& state, std::string_view scheme) {
  struct InUse {
    bool in_use = false;
    std::optional<SocksUpstream> upstream;
  };
  InUse own = state.with_config([](const std::optional<ProxyConfig>& config) {
    InUse found;
    if (!config || !proxy_in_use(*config)) return found;
    found.in_use = true;
    if (!is_socks(proxy_kind(config->scheme))) return found;
    std::string scheme = config->scheme.empty() ? std::string(kDefaultProxyScheme) : config->scheme;
    found.upstream = SocksUpstream{std::string(trimmed_host(*config)), config->port,
                                   config->username, config->password, std::move(scheme)};
    return found;
  });
  if (own.in_use) return std::move(own.upstream);
  // The desktop's SOCKS proxy, which the player reaches only through the bridge.
  std::optional<ProxyEndpoint> desktop =
      parse_proxy_value(desktop_proxy_value(desktop_proxy_in_effect(state), scheme));
  if (!desktop || !is_usable_scheme(desktop->scheme) || !is_socks(proxy_kind(desktop->scheme)))
    return std::nullopt;
  return SocksUpstream{std::move(desktop->host), desktop->port, std::move(desktop->username),
                       std::move(desktop->password), std::move(desktop->scheme)};
}

}  // namespace lumora::proxy
