// The bridge's proxy authorisation: the Basic credentials of a request head checked against the
// token, and the Proxy-Authorization lines taken out before a head goes on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::bridge {

// The fixed proxy user name; the token is its password.
inline constexpr std::string_view kProxyUser = "x";

// Bridge thread. True when the first Proxy-Authorization line of head that carries decodable
// Basic credentials carries "x:" followed by token; false when no line does.
bool check_proxy_authorization(std::string_view head, std::string_view token);

// Bridge thread. text without its Proxy-Authorization lines; every other line keeps its bytes.
std::string strip_proxy_authorization(std::string_view text);

// Any thread. a equals b; visits every byte position of the longer one whatever they hold.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace lumora::bridge
