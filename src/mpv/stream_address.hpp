// The addresses the player may open, its own first one and every one libmpv opens after it
// (playlist entries): network streams written scheme://host..., short enough for FFmpeg to pass
// on whole, and with a proxy in use only those the proxy carries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace lumora::mpv {

// FFmpeg keeps a URL (and, through a proxy, the request target) in 4,096 bytes with its NUL:
// a longer one reaches the server cut.
inline constexpr std::size_t kMaxStreamUrlBytes = 4095;

// url as the player is given it, its scheme lower-cased; the refusal's text when it is no
// network stream address or too long.
Result<std::string> stream_address(std::string_view url);

// The scheme of an address from stream_address (lower case).
std::string_view stream_scheme(std::string_view address);

// The host an address from stream_address names, without brackets.
std::string_view stream_host(std::string_view address);

// True for the addresses the player sends through its HTTP proxy: http and https.
bool proxy_carries(std::string_view address);

// What the player may open: stream_address, and with a proxy in use only what it carries.
Result<std::string> admitted_address(std::string_view url, bool proxied);

// True for the URL schemes of network streams the player may open.
bool is_stream_url(std::string_view url);

}  // namespace lumora::mpv
