// The proxy decision for a stream: whether a proxy is in use, and which URL the player is given
// for it.
#include "playback/stream_route.hpp"

#include <optional>

#include "mpv/stream_address.hpp"
#include "net/http_client.hpp"
#include "proxy/proxy_config.hpp"

namespace lumora::playback {
namespace {

// The desktop's proxy for address, which FFmpeg read from the environment itself before start-up
// took it out: none when the desktop's no_proxy list exempts the address's host.
std::string desktop_http_proxy(const proxy::ProxyState& proxy, std::string_view address) {
  std::optional<proxy::DesktopProxy> desktop = proxy.desktop_proxy();
  if (!desktop || net::no_proxy_matches(desktop->no_proxy, mpv::stream_host(address))) return {};
  return desktop->http_proxy;
}

}  // namespace

Result<app::StreamRoute> stream_route(const proxy::ProxyState& proxy, app::ProxyBridge* bridge,
                                      const std::string& address) {
  std::optional<proxy::ProxyConfig> config = proxy.current();
  bool in_use =
      config && config->enabled && !proxy::trimmed_host(*config).empty() && config->port != 0;
  if (!in_use) return app::StreamRoute{desktop_http_proxy(proxy, address), false};
  LUMORA_TRY(mpv::admitted_address(address, true));
  std::string scheme = config->scheme.empty() ? "socks5" : config->scheme;
  std::optional<std::string> proxy_url;
  if (scheme.compare(0, 4, "http") == 0) {
    proxy_url = proxy.proxy_url();
    if (!proxy_url) proxy_url = "";  // the proxy went meanwhile
  } else {
    proxy_url = bridge ? bridge->ensure() : std::nullopt;
    if (!proxy_url) return Err("no se pudo iniciar el puente del proxy SOCKS");
  }
  return app::StreamRoute{*proxy_url, true};
}

}  // namespace lumora::playback
