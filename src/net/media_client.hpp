// The HTTP client for outside media URLs: a media player's user agent, 10 s for a whole
// request, every redirect vetted by the address guard and every direct connection checked. One
// client serves every image, so connections, DNS answers and TLS sessions carry over; each
// request carries the addresses its host was vetted to (HttpRequest::pinned).
#pragma once

#include <memory>

#include "net/address_guard.hpp"
#include "net/http_client.hpp"

namespace lumora::net {

inline constexpr const char* kMediaUserAgent = "VLC/3.0.20 LibVLC/3.0.20";
inline constexpr long kMediaTotalTimeoutMs = 10'000;

// Any thread. The cached media client, built on first use after start or after a proxy change;
// concurrent first callers share one build.
std::shared_ptr<const net::HttpClient> shared_media_client(const proxy::ProxyState& proxy);

// Any thread. Empties the cache so the next shared_media_client builds a new client.
void reset_media_client();

// Start-up. Registers the resets of api_client and then media_client with the proxy in use,
// so that every proxy change empties both.
void register_client_resets(proxy::ProxyState& proxy);

// Tests only. Replaces the resolver of the media clients' redirect policy (the system
// resolver when empty) for clients built afterwards.
void set_media_redirect_resolver(HostResolver resolver);

}  // namespace lumora::net
