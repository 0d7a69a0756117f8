// The player's route for a stream, from the proxy rule's.
#include "playback/player_route.hpp"

#include <optional>

#include "mpv/stream_address.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::playback {

// Asks the proxy rule about the address's scheme and host and turns its answer into a player
// route, returning an error, never a direct route, when a required proxy cannot be used.
Result<app::PlayerRoute> player_route(const proxy::ProxyState& proxy, app::ProxyBridge* bridge,
                                      const std::string& address) {
  proxy::StreamRoute route =
      proxy::stream_route(proxy, mpv::stream_scheme(address), mpv::stream_host(address));
  if (!route.through_proxy()) return app::PlayerRoute{};
  // Comes before the Unreachable check, so an address refused here reports this error first.
  LUMORA_TRY(mpv::admitted_address(address, true));
  if (route.kind == proxy::StreamRoute::Kind::Unreachable)
    return Err("no se pudo aplicar el proxy al reproductor: " + route.reason);
  std::optional<std::string> proxy_url = route.url;
  if (route.kind == proxy::StreamRoute::Kind::Bridge) {
    // A null bridge fails just like one that gives no URL.
    proxy_url = bridge ? bridge->ensure() : std::nullopt;
    if (!proxy_url) return Err("no se pudo iniciar el puente del proxy SOCKS");
  }
  return app::PlayerRoute{*proxy_url, true};
}

}  // namespace lumora::playback
