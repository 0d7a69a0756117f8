// apply_proxy: the proxy in use for every request, or the environment's proxies in both letter
// cases (libcurl on its own reads only the lower-case http_proxy) with their no_proxy list, those
// taken out of the environment at start in their stead when they were.
#include <cstdlib>

#include <arpa/inet.h>

#include "common/ascii.hpp"
#include "net/http_client.hpp"

namespace lumora::net {
namespace {

std::string env_either(const char* lower, const char* upper) {
  if (const char* value = std::getenv(lower); value && *value) return value;
  if (const char* value = std::getenv(upper); value && *value) return value;
  return {};
}

bool proxy_url_usable(const std::string& url) {
  auto parsed = parse_url(url);
  if (!parsed || parsed->host.empty()) return false;
  const std::string& s = parsed->scheme;
  return s == "http" || s == "https" || s == "socks4" || s == "socks4a" || s == "socks5" ||
         s == "socks5h";
}

std::string strip_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

// An entry "10.0.0.0/8" or "fd00::/8" against an IP literal host.
bool cidr_matches(std::string_view entry, const std::string& host) {
  size_t slash = entry.find('/');
  std::string network(entry.substr(0, slash));
  int bits = -1;
  if (slash != std::string_view::npos) {
    std::string digits(entry.substr(slash + 1));
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    bits = std::stoi(digits);
  }
  unsigned char a[16], b[16];
  int length;
  if (inet_pton(AF_INET, network.c_str(), a) == 1 && inet_pton(AF_INET, host.c_str(), b) == 1) {
    length = 4;
  } else if (inet_pton(AF_INET6, network.c_str(), a) == 1 &&
             inet_pton(AF_INET6, host.c_str(), b) == 1) {
    length = 16;
  } else {
    return false;
  }
  if (bits < 0) bits = length * 8;
  if (bits > length * 8) return false;
  for (int i = 0; i < length && bits > 0; ++i, bits -= 8) {
    unsigned char mask = bits >= 8 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

}  // namespace

SystemProxies read_system_proxies() {
  SystemProxies proxies;
  proxies.http = env_either("http_proxy", "HTTP_PROXY");
  proxies.https = env_either("https_proxy", "HTTPS_PROXY");
  proxies.all = env_either("all_proxy", "ALL_PROXY");
  proxies.no_proxy = env_either("no_proxy", "NO_PROXY");
  return proxies;
}

HttpClientSettings apply_proxy(const proxy::ProxyState& proxy, HttpClientSettings settings) {
  settings.proxy = ProxyRoute{};
  if (auto url = proxy.proxy_url()) {
    if (proxy_url_usable(*url)) {
      settings.proxy.fixed = std::move(*url);
    } else {
      settings.proxy.unusable = true;
    }
    return settings;
  }
  settings.proxy.system = read_system_proxies();
  // Taken out of the environment at start, where the player's FFmpeg would read them too.
  if (std::optional<proxy::DesktopProxy> taken = proxy.desktop_proxy()) {
    if (!taken->http_proxy.empty()) settings.proxy.system.http = std::move(taken->http_proxy);
    settings.proxy.system.no_proxy = std::move(taken->no_proxy);
  }
  return settings;
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host_text) {
  std::string host = ascii_lower(strip_brackets(host_text));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  size_t i = 0;
  while (i < no_proxy.size()) {
    size_t end = no_proxy.find_first_of(", \t", i);
    if (end == std::string_view::npos) end = no_proxy.size();
    std::string entry = ascii_lower(no_proxy.substr(i, end - i));
    i = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // "*.lan" and "*lan" as FFmpeg reads them: the domain "lan" and every name under it.
    if (entry.front() == '*') entry.erase(0, 1);
    entry = strip_brackets(entry);
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (entry == host) return true;
    if (cidr_matches(entry, host)) return true;
    if (host.size() > entry.size() && host.ends_with(entry) &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

HttpResult<std::string> proxy_for_url(const ProxyRoute& route, const ParsedUrl& url) {
  if (route.unusable)
    return HttpError{HttpErrorKind::Proxy, "builder error", {"the proxy in use cannot be applied"}};
  if (route.fixed) return *route.fixed;
  const SystemProxies& system = route.system;
  std::string chosen = url.scheme == "https" ? system.https : system.http;
  if (chosen.empty()) chosen = system.all;
  if (chosen.empty()) return std::string();
  if (no_proxy_matches(system.no_proxy, url.host)) return std::string();
  return chosen;
}

}  // namespace lumora::net
