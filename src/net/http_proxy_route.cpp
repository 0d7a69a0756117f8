// apply_proxy: the proxy in use for every request, or the environment's proxies in both letter
// cases (libcurl on its own reads only the lower-case http_proxy) with their no_proxy list, those
// taken out of the environment at start in their stead when they were.
#include <cstdlib>

#include "net/http_client.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::net {
namespace {

std::string env_either(const char* lower, const char* upper) {
  if (const char* value = std::getenv(lower); value && *value) return value;
  if (const char* value = std::getenv(upper); value && *value) return value;
  return {};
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
  if (proxy::LibcurlProxy in_use = proxy::libcurl_proxy(proxy); in_use.in_use) {
    // A host libcurl cannot read (a delimiter typed into it, a number that is no IPv4 address)
    // fails every request here, as a scheme libcurl does not dial does.
    std::optional<ParsedUrl> parsed = in_use.url ? parse_url(*in_use.url) : std::nullopt;
    if (parsed && !parsed->host.empty()) {
      settings.proxy.fixed = std::move(*in_use.url);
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

HttpResult<std::string> proxy_for_url(const ProxyRoute& route, const ParsedUrl& url) {
  if (route.unusable)
    return HttpError{HttpErrorKind::Proxy, "builder error", {"the proxy in use cannot be applied"}};
  if (route.fixed) return *route.fixed;
  const SystemProxies& system = route.system;
  std::string chosen = url.scheme == "https" ? system.https : system.http;
  if (chosen.empty()) chosen = system.all;
  if (chosen.empty()) return std::string();
  if (proxy::no_proxy_matches(system.no_proxy, url.host)) return std::string();
  return chosen;
}

}  // namespace lumora::net
