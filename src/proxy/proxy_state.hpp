// The proxy in use (process-wide, behind a read-write lock), the SOCKS upstream derived from it,
// and set_proxy_config, which replaces it and resets what was built from the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/proxy_config.hpp"

namespace lumora::proxy {

// The desktop's proxy settings, which start-up takes out of the process environment: FFmpeg
// inside the player would read some of them at each connection, whatever the proxy in use. Each
// is the lower-case variable, else the upper-case one, an empty value counting as unset.
struct DesktopProxy {
  std::string http_proxy;   // http_proxy, else HTTP_PROXY: for http addresses
  std::string https_proxy;  // https_proxy, else HTTPS_PROXY: for https addresses
  std::string all_proxy;    // all_proxy, else ALL_PROXY: where the address's own is unset
  std::string no_proxy;     // no_proxy, else NO_PROXY

  bool operator==(const DesktopProxy&) const = default;
};

// What the loopback bridge dials for each connection: copies, no lock held.
struct SocksUpstream {
  std::string host;  // trimmed
  uint16_t port = 0;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::string scheme = std::string(kDefaultProxyScheme);  // as stored; "socks5" when empty

  bool operator==(const SocksUpstream&) const = default;
};

// The one proxy_config of the process (owned by the app state, handed to its users by
// reference) and the hooks set_proxy_config calls when it changes.
//
// Hooks, registered once at start before any command runs:
// - the bridge stopper (playback): under the bridge_handle mutex take the running bridge out and
//   signal it to shut down; nothing when none runs;
// - the cache resets (network): each empties one cached HTTP client under that cache's write
//   lock; called in registration order (api_client first, then media_client).
// A cache builder must hold its cache's write lock while it reads the proxy (proxy_url() or
// with_config) and stores the new client; set_proxy_config never holds the proxy lock while it
// calls a hook, so the two never wait on each other.
class ProxyState {
 public:
  ProxyState() = default;
  ProxyState(const ProxyState&) = delete;
  ProxyState& operator=(const ProxyState&) = delete;

  // Any thread. A copy of the proxy in use, password included; none before one was set.
  std::optional<ProxyConfig> current() const;
  // Any thread. build_proxy_url of the proxy in use, under the read lock; none when no proxy
  // applies.
  std::optional<std::string> proxy_url() const;
  // Any thread. Calls fn with the proxy in use (const std::optional<ProxyConfig>&) under the read
  // lock and returns what fn returns; fn must not call set_proxy_config.
  template <class Fn>
  auto with_config(Fn&& fn) const {
    std::shared_lock lock(mutex_);
    return fn(static_cast<const std::optional<ProxyConfig>&>(proxy_config_));
  }

  // Start-up, before any command runs. The desktop's proxy settings the program took out of its
  // environment (take_desktop_proxy_from_environment), which the HTTP clients and the player
  // follow when no proxy is in use.
  void set_desktop_proxy(DesktopProxy taken);
  // Any thread. Those settings; none when nothing was taken (the environment's own then apply).
  std::optional<DesktopProxy> desktop_proxy() const;

  // Start-up. Replaces the bridge stopper.
  void set_bridge_stopper(std::function<void()> stop);
  // Start-up. Adds one cache reset.
  void add_cache_reset(std::function<void()> reset);

 private:
  friend void set_proxy_config(ProxyState& state, ProxyConfig config);

  mutable std::shared_mutex mutex_;
  std::optional<ProxyConfig> proxy_config_;
  std::optional<DesktopProxy> desktop_proxy_;

  mutable std::mutex hooks_mutex_;
  std::function<void()> bridge_stopper_;
  std::vector<std::function<void()>> cache_resets_;
};

// Any thread (set-up, set_proxy's job). When config is not a SOCKS record, stops the bridge;
// then makes config the proxy in use and empties every cached client. Each lock only for its
// own step.
void set_proxy_config(ProxyState& state, ProxyConfig config);

// Any thread. The desktop's proxy settings in the environment now.
DesktopProxy read_desktop_proxy_from_environment();

// Start-up, before any other thread runs (setenv and getenv do not mix across threads). Removes
// the desktop's proxy variables (http_proxy, https_proxy, all_proxy, no_proxy, each in both
// letter cases) from the process environment and returns what they held. FFmpeg inside the
// player reads http_proxy and no_proxy on its own: it would connect straight to every host the
// list names even with a proxy in use. With them gone, the HTTP clients and the player follow
// them through set_desktop_proxy, and only when no proxy is in use.
DesktopProxy take_desktop_proxy_from_environment();

// Any thread (the bridge, once per connection). The SOCKS upstream for a target reached over
// scheme ("http" for a forwarded request, "https" for a tunnel). With a proxy in use, its own:
// none when it is disabled, its trimmed host is empty, its port 0, or its scheme ("socks5" when
// empty) does not begin with "socks". Without one, the desktop's proxy for that scheme when it
// is a SOCKS one (its no_proxy list aside: the player decided on the stream as a whole).
std::optional<SocksUpstream> get_socks_upstream(const ProxyState& state,
                                                std::string_view scheme = "http");

}  // namespace lumora::proxy
