// The one proxy rule: whether a proxy is in use, what kind it is, the URL the HTTP clients hand
// libcurl, the desktop's proxy for an address, and the route a stream takes. The player, the
// HTTP clients and the bridge ask here.
#pragma once

#include <cstdint>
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

// Any thread. Whether a no_proxy list exempts host from the desktop's proxies, as libcurl reads
// it, with the name forms FFmpeg also honours, so that the list keeps its meaning now that
// neither reads it itself. Entries are separated by commas or blanks: "*" exempts every host; a
// name exempts itself and every name under it, written bare or after ".", "*" or "*." (ASCII
// case and a closing full stop aside); an IP address (IPv6 with or without brackets) or range
// ("10.0.0.0/8") the addresses in it, and nothing else. A host that is an address (in any form
// a resolver reads as one: "127.1" is 127.0.0.1) is exempted only by an address or range, a
// name only by a name: an entry "1" or "0.0.1" exempts neither 127.0.0.1 nor "tv.0.0.1". An
// entry with a port, or numeric but no address, exempts nothing.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

// Any thread. The desktop's proxy settings the HTTP clients and the player follow: those
// start-up took out of the environment, else the environment's own now.
DesktopProxy desktop_proxy_in_effect(const ProxyState& state);

// Any thread. The desktop's proxy for addresses of scheme (any case), the list aside: https_proxy
// for https, http_proxy for http, and all_proxy where that one is unset or for any other scheme.
std::string_view desktop_proxy_value(const DesktopProxy& desktop, std::string_view scheme);

// Any thread. What the HTTP clients hand libcurl for an address of scheme and host:
// desktop_proxy_value, or "" when none is set or the no_proxy list exempts host.
std::string desktop_proxy_for(const DesktopProxy& desktop, std::string_view scheme,
                              std::string_view host);

// A proxy value of the desktop read as libcurl reads it.
struct ProxyEndpoint {
  std::string scheme;  // lower case; "http" when the value names none
  std::string host;    // an IPv6 literal without brackets
  uint16_t port = 0;   // libcurl's default when none is written: 443 for https, else 1080
  std::optional<std::string> username;  // percent-decoded; present with user information
  std::optional<std::string> password;  // percent-decoded; present when ":" follows the user
};

// Any thread. value as libcurl reads a proxy: "[scheme://][user[:password]@]host[:port][/...]";
// none when it names no host, a port out of range, a decoded credential with a control byte, or
// holds a blank or control byte.
std::optional<ProxyEndpoint> parse_proxy_value(std::string_view value);

// Any thread. The URL FFmpeg takes for the HTTP proxy at host:port: "http://", then user
// information whenever username is present, with the password or an empty one (FFmpeg answers a
// proxy's 407 only when a ":" is there, and then logs in as the HTTP clients do), each
// percent-encoded (FFmpeg decodes them back), then the host (an IPv6 literal in brackets) and
// the port.
std::string ffmpeg_proxy_url(std::string_view host, uint16_t port,
                             const std::optional<std::string>& username,
                             const std::optional<std::string>& password);

// How the player reaches one stream.
struct StreamRoute {
  enum class Kind {
    Direct,       // neither the proxy in use nor the desktop's proxy applies to the stream
    HttpProxy,    // an HTTP proxy, at url in the form FFmpeg takes
    Bridge,       // a proxy the player reaches through the loopback bridge (SOCKS)
    Unreachable,  // a proxy applies that the player cannot speak to: nothing plays
  };
  Kind kind = Kind::Direct;
  std::string url;       // HttpProxy: the proxy's URL for FFmpeg
  std::string reason;    // Unreachable: why, for the player's refusal
  bool desktop = false;  // the desktop's proxy rather than the proxy in use

  // A proxy carries the stream or nothing plays: the player opens only what it carries.
  bool through_proxy() const { return kind != Kind::Direct; }
  bool operator==(const StreamRoute&) const = default;
};

// Any thread (takes the read lock of the proxy in use once). The route of a stream whose address
// is of scheme (lower case) and names host (without brackets). With a proxy in use, by its kind:
// SOCKS and anything else the player cannot hand FFmpeg but https through the bridge. Without
// one, the desktop's proxy the HTTP clients would take for that address (desktop_proxy_for):
// an http one in FFmpeg's form, a SOCKS one through the bridge, anything else (https, a scheme
// libcurl does not dial, a value it cannot read) Unreachable; none of them, straight.
StreamRoute stream_route(const ProxyState& state, std::string_view scheme, std::string_view host);

}  // namespace lumora::proxy
