// apply_proxy: the proxy in use for every request, or the desktop's proxies (http_proxy,
// https_proxy and all_proxy in both letter cases, with their no_proxy list: libcurl on its own
// reads only some of them), those taken out of the environment at start when they were; the
// choice for each request is the proxy rule's, which the player follows too.
#include "net/http_client.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::net {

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
  settings.proxy.system = proxy::desktop_proxy_in_effect(proxy);
  return settings;
}

HttpResult<std::string> proxy_for_url(const ProxyRoute& route, const ParsedUrl& url) {
  if (route.unusable)
    return HttpError{HttpErrorKind::Proxy, "builder error", {"the proxy in use cannot be applied"}};
  if (route.fixed) return *route.fixed;
  return proxy::desktop_proxy_for(route.system, url.scheme, url.host);
}

}  // namespace lumora::net
