// The proxy URLs handed to HTTP clients and the player: user information percent-encoded, so a
// password with "@", "/", "#" or "%41" reaches the proxy as typed, IPv6 hosts in brackets,
// and a host holding a URL delimiter stays one (unusable) host.
#include <arpa/inet.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/hex.hpp"
#include "proxy/proxy_config.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::proxy {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// A byte that would end the host inside a URL authority ("user@evil" would name host "evil",
// "h:9999/" port 9999) or is no part of a host name.
bool ends_host(unsigned char c) {
  return c <= 0x20 || c == 0x7F ||
         std::string_view(":/?#[]@%\\").find(static_cast<char>(c)) != std::string_view::npos;
}

// An IPv6 literal with an optional zone, bracketed, its zone separator written "%25".
std::optional<std::string> ipv6_host(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.find(':') == std::string_view::npos || host.front() == '[') return std::nullopt;
  size_t zone = host.find('%');
  std::string address(host.substr(0, zone));
  in6_addr parsed{};
  if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return std::nullopt;
  std::string out = "[" + address;
  if (zone != std::string_view::npos) out += "%25" + std::string(host.substr(zone + 1));
  out += "]";
  return out;
}

// The host as it stands in a URL authority: an IPv6 literal bracketed; in anything else the
// bytes that would end the host percent-encoded, so the URL still names the typed host (which
// libcurl then refuses) and never another host, port or user.
std::string url_host(std::string_view host) {
  if (auto literal = ipv6_host(host)) return *literal;
  std::string out;
  out.reserve(host.size());
  for (unsigned char c : host) {
    if (ends_host(c)) {
      out += '%';
      out += kHexUpper[c >> 4];
      out += kHexUpper[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string percent_encode_userinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHexUpper[c >> 4];
      out += kHexUpper[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> build_proxy_url(const ProxyConfig& config) {
  if (!proxy_in_use(config)) return std::nullopt;
  std::string_view host = trimmed_host(config);

  std::string url = config.scheme.empty() ? std::string(kDefaultProxyScheme) : config.scheme;
  url += "://";
  // A password without a user name is left out: there is no user information to carry it.
  if (config.username && !config.username->empty()) {
    url += percent_encode_userinfo(*config.username);
    if (config.password) {
      url += ':';
      url += percent_encode_userinfo(*config.password);
    }
    url += '@';
  }
  url += url_host(host);
  url += ':';
  url += std::to_string(config.port);
  return url;
}

std::string ffmpeg_proxy_url(std::string_view host, uint16_t port,
                             const std::optional<std::string>& username,
                             const std::optional<std::string>& password) {
  std::string url = "http://";
  if (username) {
    url += percent_encode_userinfo(*username);
    url += ':';
    url += percent_encode_userinfo(password.value_or(""));
    url += '@';
  }
  url += url_host(host);
  url += ':';
  url += std::to_string(port);
  return url;
}

}  // namespace lumora::proxy
