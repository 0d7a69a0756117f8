// The one proxy rule: whether a proxy is in use, what kind it is, the URL the HTTP clients hand
// libcurl, and the route a stream takes. The player, the HTTP clients and the bridge ask here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proxy/proxy_config.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::proxy {

// Any thread. A proxy is in use when its record is enabled, its host is not blank once trimmed
// and its port is not 0; the state's, when it holds such a record.
bool proxy_in_use(const ProxyConfig& config);
bool proxy_in_use(const ProxyState& state);

// What a scheme names, read from its exact bytes ("socks5" when empty), as the player and the
// bridge speak it.
enum class ProxyKind {
  Http,     // "http": FFmpeg's own HTTP proxy
  Https,    // "https": the HTTP clients only; FFmpeg takes no such proxy
  Socks4,   // "socks4"
  Socks4a,  // "socks4a"
  Socks5,   // any other scheme beginning with "socks" ("socks5", "socks5h")
  Other,    // anything else ("HTTP", "ftp"): neither player nor bridge speaks it
};

// Any thread.
ProxyKind proxy_kind(std::string_view scheme);
bool is_socks(ProxyKind kind);

// Any thread. True when the record is enabled and its scheme is a SOCKS kind; host and port play
// no part.
bool is_socks_record(const ProxyConfig& config);

// Any thread. Whether scheme, compared exactly, is one libcurl dials: empty (read as "socks5"),
// "http", "https", "socks4", "socks4a", "socks5", "socks5h".
bool is_usable_scheme(std::string_view scheme);

// The proxy in use as the HTTP clients take it.
struct LibcurlProxy {
  bool in_use = false;  // false: the desktop's proxies apply
  // In use: build_proxy_url of the record when libcurl dials its scheme (in any letter case, as
  // libcurl reads schemes); none when it dials no such scheme.
  std::optional<std::string> url;
};

// Any thread (takes the read lock of the proxy in use once).
LibcurlProxy libcurl_proxy(const ProxyState& state);

// Any thread. Whether a no_proxy list exempts host from the desktop's proxies: every form libcurl
// or FFmpeg honours, so that the list keeps its meaning now that neither reads it itself.
// Entries are separated by commas or blanks: "*" exempts every host; a name exempts itself and
// every name under it, written bare or after ".", "*" or "*." (ASCII case and a closing full
// stop aside); an IP address (IPv6 with or without brackets) or range ("10.0.0.0/8") the
// addresses in it. An entry with a port exempts nothing.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

// How the player reaches one stream.
struct StreamRoute {
  enum class Kind {
    Direct,        // no proxy in use, and the desktop's proxy is none or its list exempts the host
    DesktopProxy,  // no proxy in use: the desktop's http_proxy, url
    HttpProxy,     // the proxy in use, an HTTP one at url
    Bridge,        // the proxy in use, through the loopback bridge
    Unreachable,   // the proxy in use is one the player cannot speak to (https): nothing plays
  };
  Kind kind = Kind::Direct;
  std::string url;  // DesktopProxy and HttpProxy: the proxy's URL

  // The proxy in use carries the stream or nothing plays: the player opens only what it carries.
  bool through_proxy_in_use() const {
    return kind == Kind::HttpProxy || kind == Kind::Bridge || kind == Kind::Unreachable;
  }
  bool operator==(const StreamRoute&) const = default;
};

// Any thread (takes the read lock of the proxy in use once). The route of a stream whose address
// names host (without brackets): with a proxy in use by its kind (SOCKS and anything else the
// player cannot hand FFmpeg but https through the bridge); without one, the desktop's proxy
// unless its no_proxy list exempts host.
StreamRoute stream_route(const ProxyState& state, std::string_view host);

}  // namespace lumora::proxy
