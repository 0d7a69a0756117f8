// The route a stream takes as the player is given it: the proxy rule's answer (proxy_route),
// with the loopback bridge started for a SOCKS proxy.
#pragma once

#include <string>

#include "app/player.hpp"
#include "app/proxy_bridge.hpp"
#include "common/result.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::playback {

// The route to address (as stream_address gives it). Through the proxy in use, else through the
// desktop's proxy for the address unless its no_proxy list exempts the host, the stream plays
// through that proxy or not at all: only what it carries, a SOCKS proxy through bridge (started
// when none runs); the error text when address cannot go that way. With neither, straight.
Result<app::PlayerRoute> player_route(const proxy::ProxyState& proxy, app::ProxyBridge* bridge,
                                      const std::string& address);

}  // namespace lumora::playback
