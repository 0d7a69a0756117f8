// The proxy rule: in use, kind, libcurl's URL and a stream's route, each decided here once.
#include "proxy/proxy_route.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/ascii.hpp"

namespace lumora::proxy {
namespace {

// The schemes libcurl dials as a proxy.
constexpr std::array<std::string_view, 6> kUsableSchemes = {"http",    "https",  "socks4",
                                                            "socks4a", "socks5", "socks5h"};

// Why the player plays nothing through a proxy.
constexpr std::string_view kHttpsProxy = "el reproductor no usa proxies https";
constexpr std::string_view kUnknownScheme =
    "el reproductor no usa el esquema del proxy del escritorio";
constexpr std::string_view kUnreadable = "el proxy del escritorio no se puede leer";

StreamRoute unreachable(std::string_view reason, bool desktop) {
  return StreamRoute{StreamRoute::Kind::Unreachable, {}, std::string(reason), desktop};
}

// The desktop's proxy for a stream: none without one or when its list exempts host. FFmpeg
// takes only an "http://" proxy and opens the stream directly when given any other, so each
// value is rewritten in that form, handed to the bridge, or refused.
StreamRoute desktop_route(const ProxyState& state, std::string_view scheme, std::string_view host) {
  // desktop_proxy_in_effect returns a temporary that dies at the end of this statement, so the
  // value is held as a string of its own; a view from desktop_proxy_value would dangle here.
  const std::string value = desktop_proxy_for(desktop_proxy_in_effect(state), scheme, host);
  if (value.empty()) return {};
  std::optional<ProxyEndpoint> endpoint = parse_proxy_value(value);
  // A value that is set but cannot be read is refused rather than taken as unset, since an empty
  // route would open the stream directly, past the desktop's proxy.
  if (!endpoint) return unreachable(kUnreadable, true);
  // Has to come before the switch: proxy_kind turns "socks9" into Socks5 and "ftp" into Other, and
  // both would reach the default case and be handed to the bridge.
  if (!is_usable_scheme(endpoint->scheme)) return unreachable(kUnknownScheme, true);
  switch (proxy_kind(endpoint->scheme)) {
    case ProxyKind::Http:
      return StreamRoute{
          StreamRoute::Kind::HttpProxy,
          ffmpeg_proxy_url(endpoint->host, endpoint->port, endpoint->username, endpoint->password),
          {},
          true};
    case ProxyKind::Https:
      return unreachable(kHttpsProxy, true);
    default:
      // Only the four SOCKS schemes get this far, the check above having turned away the rest.
      return StreamRoute{StreamRoute::Kind::Bridge, {}, {}, true};
  }
}

}  // namespace

bool proxy_in_use(const ProxyConfig& config) {
  return config.enabled && !trimmed_host(config).empty() && config.port != 0;
}

bool proxy_in_use(const ProxyState& state) {
  // The record is tested inside the callback, so enabled, host and port come from the same state
  // of it.
  return state.with_config(
      [](const std::optional<ProxyConfig>& config) { return config && proxy_in_use(*config); });
}

ProxyKind proxy_kind(std::string_view scheme) {
  if (scheme.empty()) scheme = kDefaultProxyScheme;
  if (scheme == "http") return ProxyKind::Http;
  if (scheme == "https") return ProxyKind::Https;
  if (scheme == "socks4") return ProxyKind::Socks4;
  if (scheme == "socks4a") return ProxyKind::Socks4a;
  // The prefix test follows the exact SOCKS4 ones, or "socks4" would count as Socks5. Case
  // matters: "socks5h" is Socks5, "SOCKS5" is Other.
  if (scheme.starts_with("socks")) return ProxyKind::Socks5;
  return ProxyKind::Other;
}

bool is_socks(ProxyKind kind) {
  return kind == ProxyKind::Socks4 || kind == ProxyKind::Socks4a || kind == ProxyKind::Socks5;
}

bool is_socks_record(const ProxyConfig& config) {
  return config.enabled && is_socks(proxy_kind(config.scheme));
}

bool is_usable_scheme(std::string_view scheme) {
  return scheme.empty() ||
         std::find(kUsableSchemes.begin(), kUsableSchemes.end(), scheme) != kUsableSchemes.end();
}

LibcurlProxy libcurl_proxy(const ProxyState& state) {
  return state.with_config([](const std::optional<ProxyConfig>& config) {
    LibcurlProxy proxy;
    if (!config || !proxy_in_use(*config)) return proxy;
    // Set before the scheme is looked at: in_use with no url tells the caller that a proxy applies
    // which libcurl cannot dial, which is not the same as having none.
    proxy.in_use = true;
    // Lower case serves the check only; build_proxy_url gets the record as stored.
    if (is_usable_scheme(ascii_lower(config->scheme))) proxy.url = build_proxy_url(*config);
    return proxy;
  });
}

StreamRoute stream_route(const ProxyState& state, std::string_view scheme, std::string_view host) {
  std::optional<StreamRoute> in_use =
      state.with_config([](const std::optional<ProxyConfig>& config) -> std::optional<StreamRoute> {
        // No value means that no proxy is in use and the desktop's is to be asked; a default
        // StreamRoute would mean Direct and end the search.
        if (!config || !proxy_in_use(*config)) return std::nullopt;
        switch (proxy_kind(config->scheme)) {
          case ProxyKind::Http: {
            // As the HTTP clients log in: a user name without a password as "user:".
            const bool named = config->username && !config->username->empty();
            // An empty user name is passed as absent, so no user information is written, even when
            // the record holds a password.
            return StreamRoute{
                StreamRoute::Kind::HttpProxy,
                ffmpeg_proxy_url(trimmed_host(*config), config->port,
                                 named ? config->username : std::nullopt, config->password)};
          }
          case ProxyKind::Https:
            return unreachable(kHttpsProxy, false);
          default:
            // Every remaining kind ends here, so a record in use never falls through to the
            // desktop's proxy or to a direct connection.
            return StreamRoute{StreamRoute::Kind::Bridge};
        }
      });
  // Any route from the record wins, Unreachable included.
  if (in_use) return std::move(*in_use);
  return desktop_route(state, scheme, host);
}

// The view returned points into desktop, which must outlive it.
std::string_view desktop_proxy_value(const DesktopProxy& desktop, std::string_view scheme) {
  const std::string lowered = ascii_lower(scheme);
  std::string_view chosen;
  if (lowered == "https") chosen = desktop.https_proxy;
  if (lowered == "http") chosen = desktop.http_proxy;
  // An empty value counts as unset: for "https" with only http_proxy and all_proxy set, the result
  // is all_proxy, never http_proxy.
  if (chosen.empty()) chosen = desktop.all_proxy;
  return chosen;
}

std::string desktop_proxy_for(const DesktopProxy& desktop, std::string_view scheme,
                              std::string_view host) {
  std::string_view chosen = desktop_proxy_value(desktop, scheme);
  if (chosen.empty() || no_proxy_matches(desktop.no_proxy, host)) return {};
  return std::string(chosen);
}

DesktopProxy desktop_proxy_in_effect(const ProxyState& state) {
  // Settings already taken win even when all their fields are empty; the environment is read only
  // when the state holds none.
  if (std::optional<DesktopProxy> taken = state.desktop_proxy()) return std::move(*taken);
  return read_desktop_proxy_from_environment();
}

}  // namespace lumora::proxy
