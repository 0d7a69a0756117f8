// The proxy settings record: its strict JSON reader, its writer, and the proxy URL built from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace lumora::proxy {

// One HTTP or SOCKS proxy as the user set it. Fields in the order of the JSON keys and of the
// array form. An empty scheme is kept empty and read as "socks5" wherever it is used.
struct ProxyConfig {
  bool enabled = false;
  std::string scheme;
  std::string host;   // stored as given; trimmed where it is used
  uint16_t port = 0;  // 0: the record gives no proxy
  std::optional<std::string> username;
  std::optional<std::string> password;

  bool operator==(const ProxyConfig&) const = default;
};

inline constexpr std::string_view kDefaultProxyScheme = "socks5";

// Any thread. The record's JSON text: the six keys in order, absent texts as null.
JsonText serialize_proxy_config(const ProxyConfig& config);

// Any thread. Reads a JSON text: an object by field names (unknown keys skipped, a field key
// given twice unreadable) or an array of the six fields in order, white space around it allowed.
// The error text says why it is unreadable.
Result<ProxyConfig> deserialize_proxy_config(std::string_view text);

// Any thread. Reads an already parsed JSON value by the same rules (the "config" argument of
// set_proxy; a parsed object can no longer hold a key twice).
Result<ProxyConfig> read_proxy_config(const Json& value);

// Any thread. Ok when set_proxy may save config: a disabled record always; an enabled one needs
// a scheme some client can use (empty, "http", "https", "socks4", "socks4a", "socks5",
// "socks5h"), a host that is not blank once trimmed and a port other than 0. The error says
// which, in the page's words ("proxy sin host"). Stored records are read without this check.
Status check_usable_proxy_config(const ProxyConfig& config);

// Any thread. The record's host with Unicode white space trimmed from both ends.
std::string_view trimmed_host(const ProxyConfig& config);

// Any thread. The proxy URL of the record: scheme://[user[:password]@]host:port, with user name
// and password percent-encoded and an IPv6 host in brackets; none when the record is disabled,
// its trimmed host is empty or its port is 0.
std::optional<std::string> build_proxy_url(const ProxyConfig& config);

// Any thread. text percent-encoded for the user information of a URL: every byte except the
// unreserved characters (letters, digits, "-", ".", "_", "~") as %XX.
std::string percent_encode_userinfo(std::string_view text);

}  // namespace lumora::proxy
