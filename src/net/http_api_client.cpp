// api_client: the cached provider-API client behind a read-write lock.
#include "net/http_api_client.hpp"

#include <mutex>
#include <shared_mutex>

namespace lumora::net {
namespace {

std::shared_mutex api_client_lock;
std::shared_ptr<const HttpClient> api_client;

}  // namespace

HttpClientSettings api_client_settings(const proxy::ProxyState& proxy) {
  HttpClientSettings settings;
  settings.user_agent = kApiUserAgent;
  settings.connect_timeout_ms = kApiConnectTimeoutMs;
  settings.total_timeout_ms = kApiTotalTimeoutMs;
  settings.accept_encoding = "gzip, deflate";
  settings.max_redirects = kApiMaxRedirects;
  return apply_proxy(proxy, std::move(settings));
}

HttpClientSettings api_list_client_settings(const proxy::ProxyState& proxy) {
  HttpClientSettings settings = api_client_settings(proxy);
  settings.total_timeout_ms = 0;
  settings.stall_timeout_ms = kApiListStallTimeoutMs;
  return settings;
}

std::shared_ptr<const HttpClient> shared_http_client(const proxy::ProxyState& proxy) {
  {
    std::shared_lock read(api_client_lock);
    if (api_client) return api_client;
  }
  std::unique_lock write(api_client_lock);
  // Built and stored under the write lock: a reset that follows a proxy change always comes
  // after any build that read the old proxy.
  if (!api_client) api_client = std::make_shared<const HttpClient>(api_client_settings(proxy));
  return api_client;
}

void reset_api_client() {
  std::unique_lock write(api_client_lock);
  api_client.reset();
}

}  // namespace lumora::net
