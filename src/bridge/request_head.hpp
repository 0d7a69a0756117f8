// Reading a proxy request head: where it ends, its request line, CONNECT and absolute-form
// targets, and the head a forwarded request goes on with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::bridge {

// A head longer than this, its closing empty line included, is refused, however it arrives.
inline constexpr size_t kHeadLimitBytes = 65'536;
inline constexpr size_t kReadBufferBytes = 8'192;

struct HostPort {
  std::string host;
  uint16_t port = 0;
  bool operator==(const HostPort&) const = default;
};

struct AbsoluteTarget {
  std::string host;
  uint16_t port = 0;
  std::string path;  // from the first "/" on, query included; "/" when the URL has none
  bool operator==(const AbsoluteTarget&) const = default;
};

struct RequestLine {
  std::string method;  // empty when the line has no word
  std::string target;  // empty when the line has no second word
};

// Any thread. The offset just past the first "\r\n\r\n" of buffer, or none. Nothing before from
// holds one: the search starts three bytes before it.
std::optional<size_t> find_head_end(std::string_view buffer, size_t from = 0);

// Any thread. The first two words of the head's first line, split at runs of white space.
RequestLine parse_request_line(std::string_view head);

// Any thread. True for "connect" in any ASCII letter case.
bool is_connect_method(std::string_view method);

// Any thread. host[:port] with the port a decimal number up to 65535 (a leading "+" allowed);
// default_port when there is no port; a bracketed IPv6 literal keeps its brackets and takes a
// port only after "]". None for an empty text, an unreadable port, or an unclosed bracket.
std::optional<HostPort> split_host_port(std::string_view text, uint16_t default_port);

// Any thread. The host, port (80 by default) and path of an "http://" or "HTTP://" URL.
std::optional<AbsoluteTarget> parse_absolute_form(std::string_view target);

// Any thread. The head of a forwarded request: "<method> <path> HTTP/1.1", then the head's own
// header lines and closing empty line without Proxy-Authorization, Connection and
// Proxy-Connection lines, and "Connection: close" before the empty line, so that the upstream
// answers this one request and then closes. head is the client's whole head.
std::string forwarded_head(std::string_view method, std::string_view path, std::string_view head);

}  // namespace lumora::bridge
