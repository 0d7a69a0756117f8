// The only replies the bridge itself ever writes; every other refusal closes without a byte.
#pragma once

#include <string_view>

namespace lumora::bridge {

inline constexpr std::string_view kReplyAuthRequired =
    "HTTP/1.1 407 Proxy Authentication Required\r\n"
    "Proxy-Authenticate: Basic realm=\"Lumoracast\"\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n\r\n";
inline constexpr std::string_view kReplyTunnelOpen = "HTTP/1.1 200 Connection Established\r\n\r\n";
inline constexpr std::string_view kReplyBadGateway = "HTTP/1.1 502 Bad Gateway\r\n\r\n";

static_assert(kReplyAuthRequired.size() == 130);
static_assert(kReplyTunnelOpen.size() == 39);
static_assert(kReplyBadGateway.size() == 28);

}  // namespace lumora::bridge
