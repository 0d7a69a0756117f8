// A desktop proxy value read as libcurl reads one, so that the player reaches the proxy the
// HTTP clients reach: no scheme is http, the scheme in any case, the credentials decoded.
#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/ascii.hpp"
#include "common/hex.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::proxy {
namespace {

bool is_control_or_blank(unsigned char c) {
  return c <= 0x20 || c == 0x7F;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "%XX" decoded; a "%" without two hex digits stays as it is. None when a control byte comes
// out: it would end a header line on its way to the proxy.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      c = static_cast<unsigned char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    }
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    out += static_cast<char>(c);
  }
  return out;
}

bool is_scheme(std::string_view text) {
  if (text.empty() || !is_letter(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_letter(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
  });
}

bool is_host_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
  });
}

std::optional<uint16_t> port_of(std::string_view digits, uint16_t fallback) {
  if (digits.empty()) return fallback;
  if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), is_digit))
    return std::nullopt;
  const int port = std::stoi(std::string(digits));
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace

std::optional<ProxyEndpoint> parse_proxy_value(std::string_view value) {
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return is_control_or_blank(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  ProxyEndpoint endpoint;
  endpoint.scheme = "http";
  if (size_t separator = value.find("://"); separator != std::string_view::npos) {
    if (!is_scheme(value.substr(0, separator))) return std::nullopt;
    endpoint.scheme = ascii_lower(value.substr(0, separator));
    value.remove_prefix(separator + 3);
  }
  std::string_view authority = value.substr(0, value.find_first_of("/?#"));
  // libcurl takes the user information up to the first "@"; a later one is no part of a host.
  if (size_t at = authority.find('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    size_t colon = userinfo.find(':');
    endpoint.username = percent_decode(userinfo.substr(0, colon));
    if (!endpoint.username) return std::nullopt;
    if (colon != std::string_view::npos) {
      endpoint.password = percent_decode(userinfo.substr(colon + 1));
      if (!endpoint.password) return std::nullopt;
    }
  }
  std::string_view port_text;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    endpoint.host = std::string(authority.substr(1, close - 1));
    in6_addr parsed{};
    if (inet_pton(AF_INET6, endpoint.host.c_str(), &parsed) != 1) return std::nullopt;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    if (!after.empty()) port_text = after.substr(1);
  } else {
    size_t colon = authority.find(':');
    endpoint.host = std::string(authority.substr(0, colon));
    if (!is_host_name(endpoint.host)) return std::nullopt;
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
  }
  std::optional<uint16_t> port = port_of(port_text, endpoint.scheme == "https" ? 443 : 1080);
  if (!port) return std::nullopt;
  endpoint.port = *port;
  return endpoint;
}

}  // namespace lumora::proxy
