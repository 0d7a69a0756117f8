// The provider-API client: one cached HttpClient shared by every provider request until the
// proxy changes.
#pragma once

#include <memory>

#include "net/http_client.hpp"

namespace lumora::net {

inline constexpr const char* kApiUserAgent = "Lumoracast/1.0";
inline constexpr long kApiConnectTimeoutMs = 10'000;
inline constexpr long kApiTotalTimeoutMs = 60'000;
inline constexpr int kApiMaxRedirects = 10;
// Catalogue lists: no total time (a 90 MB list on a slow link needs minutes), but a stall limit.
inline constexpr long kApiListStallTimeoutMs = 30'000;

// Any thread. The settings of the provider-API client with the proxy in use applied; for the
// one-off clients of probes and playlist downloads.
HttpClientSettings api_client_settings(const proxy::ProxyState& proxy);

// Any thread. api_client_settings without the total time-out and with the stall limit, for
// the clients of large catalogue lists.
HttpClientSettings api_list_client_settings(const proxy::ProxyState& proxy);

// Any thread. The cached provider-API client, built on first use after start or after a proxy
// change; concurrent first callers share one build.
std::shared_ptr<const HttpClient> shared_http_client(const proxy::ProxyState& proxy);

// Any thread. Empties the cache so the next shared_http_client builds a new client; requests
// under way finish on the client they hold.
void reset_api_client();

}  // namespace lumora::net
