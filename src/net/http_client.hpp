// The HTTP client every back-end fetch goes through: one libcurl request per hop, redirects
// followed by our own loop so that a policy vets each hop, hosts pinned to vetted addresses,
// and the proxy in use (or the environment's) applied to every hop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

#include "net/http_error.hpp"
#include "net/http_url.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::net {

class CurlShare;

// A host whose connections may go only to these addresses (instead of a name lookup).
struct PinnedHost {
  std::string host;  // as the URL writes it
  std::vector<asio::ip::tcp::endpoint> addrs;
};

// Decides one redirect: previous holds every URL already requested in the chain (the first one
// included), next the target. A value follows (with the addresses the target is pinned to, if
// any); an error refuses with its text.
using RedirectPolicy = std::function<HttpResult<std::optional<PinnedHost>>(
    const std::vector<std::string>& previous, const ParsedUrl& next)>;

// The desktop's proxies, read once when a client is built (proxy::desktop_proxy_in_effect).
using SystemProxies = proxy::DesktopProxy;

// Where a client's requests go.
struct ProxyRoute {
  std::optional<std::string> fixed;  // the proxy in use: every request, no environment
  bool unusable = false;             // a proxy is in use but the client cannot take its URL
  SystemProxies system;              // consulted only when no proxy is in use
};

struct HttpClientSettings {
  std::string user_agent;
  long connect_timeout_ms = 0;  // 0: only the total time bounds the connect
  long total_timeout_ms = 0;    // whole request, every hop and the body included
  // When set, a transfer that moves no byte for this long fails (kind Timeout); for large
  // bodies, which a total time would cut off on slow links. libcurl averages the speed over its
  // last few seconds, so a stall is seen a few seconds late.
  long stall_timeout_ms = 0;
  // The content codings announced ("gzip, deflate"). A reply that names codings then reaches
  // the caller decoded by net::ContentDecoder (every gzip member, at most five codings, each
  // stream must end), never by libcurl. Empty: none announced, and a body arrives as sent.
  std::string accept_encoding;
  int max_redirects = 10;  // for the default policy (http and https targets only)
  RedirectPolicy redirect_policy;
  // When set, a direct connection (no proxy for that hop) to an address it rejects is refused.
  std::function<bool(const asio::ip::address&)> connect_filter;
  ProxyRoute proxy;
};

struct HttpHead {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  // Set when the client undoes a content coding of this reply: the body reaches the caller
  // decoded, while Content-Length counts the bytes as sent.
  bool decoded = false;
  // The first header of that name (ASCII case ignored), if any.
  std::optional<std::string> header(std::string_view name) const;
  std::optional<uint64_t> content_length() const;
  // Every Content-Encoding field in order, joined as one list ("" when there is none).
  std::string content_encoding() const;
};

struct HttpRequest {
  std::string url;
  // Connections to pinned->host (ASCII case ignored) go only to its addresses; the client's
  // connections, DNS cache and TLS sessions stay shared with its other requests.
  std::optional<PinnedHost> pinned;
  std::vector<std::string> headers;  // extra request headers, "Name: value"
  // A declared body above this fails, and so does a received one, counted once decoded.
  uint64_t max_body_bytes = UINT64_MAX;
  // Called once with the final reply's head; false stops the request (kind Aborted).
  std::function<bool(const HttpHead&)> on_head;
  // When set, the body goes here piece by piece instead of into the response; false stops.
  std::function<bool(std::string_view)> on_body;
  // When set, called before each piece of the body as sent and, in between, about once a second
  // even while nothing arrives, with the bytes of the final reply's body received so far,
  // counted before content decoding (0 until its head is read); false stops the request (kind
  // Aborted).
  std::function<bool(uint64_t wire_body_bytes)> on_progress;
  // A HEAD request instead of a GET (every hop of a redirect chain too).
  bool head_only = false;
  // When set and true, the request ends at its next progress check, about once a second at the
  // latest (kind Aborted). Must outlive the request.
  const std::atomic<bool>* stop = nullptr;
};

struct HttpResponse {
  HttpHead head;
  std::string body;       // empty when the request streamed through on_body
  std::string final_url;  // the URL of the last hop
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientSettings settings);
  ~HttpClient();

  // Any thread, many at once; blocks until the reply is read in full or the request fails.
  // request.head_only makes it a HEAD request.
  HttpResult<HttpResponse> get(const HttpRequest& request) const;

  const HttpClientSettings& settings() const { return settings_; }

 private:
  HttpClientSettings settings_;
  std::unique_ptr<CurlShare> share_;
};

// Any thread (takes the read lock of the proxy in use). Adds the proxy in use to settings, or
// the desktop's proxies when none applies, and returns them. A proxy in use whose URL the
// client cannot take makes every request fail (kind Proxy), never go without it.
HttpClientSettings apply_proxy(const proxy::ProxyState& proxy, HttpClientSettings settings);

// Any thread. The proxy for one request to url under route: its URL, "" for a direct
// connection, or an error (kind Proxy) when the proxy in use cannot be applied.
HttpResult<std::string> proxy_for_url(const ProxyRoute& route, const ParsedUrl& url);

// Tests only. Every request started afterwards also trusts the certificates in this PEM file,
// beside the system trust store (the hashed folder /etc/ssl/certs stays in use); "" stops it.
// Verification itself is never turned off.
void set_extra_ca_file(std::string path);

}  // namespace lumora::net
