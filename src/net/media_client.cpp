// media_client: the cached media client behind a read-write lock.
#include "net/media_client.hpp"

#include <mutex>
#include <shared_mutex>

#include "net/http_api_client.hpp"

namespace lumora::net {
namespace {

std::shared_mutex media_client_lock;
std::shared_ptr<const net::HttpClient> media_client;

// Separate from media_client_lock because media_settings reads the resolver while
// shared_media_client holds that lock for writing. Taking the two in the opposite order elsewhere
// could deadlock.
std::mutex resolver_lock;
HostResolver redirect_resolver;

HostResolver current_resolver() {
  std::lock_guard lock(resolver_lock);
  if (redirect_resolver) return redirect_resolver;
  return &system_resolve;
}

net::HttpClientSettings media_settings(const proxy::ProxyState& proxy) {
  net::HttpClientSettings settings;
  settings.user_agent = kMediaUserAgent;
  settings.total_timeout_ms = kMediaTotalTimeoutMs;
  settings.connect_filter = [](const asio::ip::address& ip) { return is_public_ip(ip); };
  // Must run before the policy is built, since the capture below reads the proxy.fixed set here.
  // Both captures are fixed for this client's life: a resolver set later counts only once the
  // client has been reset and rebuilt.
  settings = net::apply_proxy(proxy, std::move(settings));
  // The proxy in use carries every hop (its route has no exceptions); the client is rebuilt on
  // each proxy change.
  settings.redirect_policy =
      [resolve = current_resolver(), names_to_proxy = settings.proxy.fixed.has_value()](
          const std::vector<std::string>& previous, const net::ParsedUrl& next) {
        return media_redirect_policy(previous, next, names_to_proxy, resolve);
      };
  return settings;
}

}  // namespace

std::shared_ptr<const net::HttpClient> shared_media_client(const proxy::ProxyState& proxy) {
  {
    std::shared_lock read(media_client_lock);
    if (media_client) return media_client;
  }
  std::unique_lock write(media_client_lock);
  // Checked again because another thread may have built the client between the two locks. The
  // proxy argument matters only to the call that builds.
  if (!media_client) media_client = std::make_shared<const net::HttpClient>(media_settings(proxy));
  return media_client;
}

void reset_media_client() {
  std::unique_lock write(media_client_lock);
  // Drops only the cached reference: callers still holding the old client finish on it, and the
  // next shared_media_client call builds a new one.
  media_client.reset();
}

void register_client_resets(proxy::ProxyState& proxy) {
  proxy.add_cache_reset(&net::reset_api_client);
  proxy.add_cache_reset(&reset_media_client);
}

void set_media_redirect_resolver(HostResolver resolver) {
  std::lock_guard lock(resolver_lock);
  redirect_resolver = std::move(resolver);
}

}  // namespace lumora::net
