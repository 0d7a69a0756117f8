// How long a bridge connection may take over its head and its SOCKS dial, and how many may live
// at once: any local process can connect, so none of them may hold the program's descriptors,
// nor keep the player, which holds the token, out.
#pragma once

#include <chrono>
#include <cstddef>

namespace lumora::bridge {

struct BridgeLimits {
  // From the accept to the head's end, however slowly it arrives.
  std::chrono::milliseconds head_timeout{10'000};
  // The SOCKS server's lookup, connection and handshake together; past it the client gets 502.
  std::chrono::milliseconds dial_timeout{10'000};
  // Open connections (tunnels included). At the cap, one that has not yet shown the token is
  // closed to make room, oldest first; when every one has, a new one is closed at once.
  size_t max_connections = 256;
  // Open connections that have not yet shown the token; one more closes the oldest of them.
  size_t max_unauthenticated = 64;
};

}  // namespace lumora::bridge
