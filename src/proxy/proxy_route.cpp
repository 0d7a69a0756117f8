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

// The desktop's proxy for host: none without one or when its list exempts host.
StreamRoute desktop_route(const ProxyState& state, std::string_view host) {
  std::optional<DesktopProxy> desktop = state.desktop_proxy();
  if (!desktop || desktop->http_proxy.empty() || no_proxy_matches(desktop->no_proxy, host))
    return {};
  return {StreamRoute::Kind::DesktopProxy, std::move(desktop->http_proxy)};
}

}  // namespace

bool proxy_in_use(const ProxyConfig& config) {
  return config.enabled && !trimmed_host(config).empty() && config.port != 0;
}

bool proxy_in_use(const ProxyState& state) {
  return state.with_config(
      [](const std::optional<ProxyConfig>& config) { return config && proxy_in_use(*config); });
}

ProxyKind proxy_kind(std::string_view scheme) {
  if (scheme.empty()) scheme = kDefaultProxyScheme;
  if (scheme == "http") return ProxyKind::Http;
  if (scheme == "https") return ProxyKind::Https;
  if (scheme == "socks4") return ProxyKind::Socks4;
  if (scheme == "socks4a") return ProxyKind::Socks4a;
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
    proxy.in_use = true;
    if (is_usable_scheme(ascii_lower(config->scheme))) proxy.url = build_proxy_url(*config);
    return proxy;
  });
}

StreamRoute stream_route(const ProxyState& state, std::string_view host) {
  std::optional<StreamRoute> in_use =
      state.with_config([](const std::optional<ProxyConfig>& config) -> std::optional<StreamRoute> {
        if (!config || !proxy_in_use(*config)) return std::nullopt;
        switch (proxy_kind(config->scheme)) {
          case ProxyKind::Http:
            return StreamRoute{StreamRoute::Kind::HttpProxy, build_proxy_url(*config).value_or("")};
          case ProxyKind::Https:
            // FFmpeg takes only an "http://" proxy: given any other it opens the stream directly.
            return StreamRoute{StreamRoute::Kind::Unreachable, {}};
          default:
            return StreamRoute{StreamRoute::Kind::Bridge, {}};
        }
      });
  if (in_use) return std::move(*in_use);
  return desktop_route(state, host);
}

}  // namespace lumora::proxy
