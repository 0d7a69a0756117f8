// The proxy request head: its end, its request line and targets, and the forwarded form.
#include "bridge/request_head.hpp"

#include "bridge/proxy_auth.hpp"
#include "common/ascii.hpp"
#include "common/utf8.hpp"

namespace lumora::bridge {
namespace {

// The header name of a line (the text before its first ":", trimmed), or empty without ":".
std::string_view header_name(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return common::trim_unicode(line.substr(0, colon));
}

// A line without a colon has an empty name, so it matches neither header and is kept.
bool is_hop_header(std::string_view line) {
  std::string_view name = header_name(line);
  return ascii_iequals(name, "connection") || ascii_iequals(name, "proxy-connection");
}

// The head after its first line, one leading "\r\n" (or else "\n") removed.
std::string_view head_after_request_line(std::string_view head) {
  const size_t line_end = head.find('\n');
  if (line_end == std::string_view::npos) return {};
  std::string_view rest = head.substr(line_end);
  // Steps back to take in the "\r", so that exactly one line end is removed. If the request line
  // is followed directly by the closing empty line, that line survives as the rest.
  if (line_end > 0 && head[line_end - 1] == '\r') rest = head.substr(line_end - 1);
  if (rest.starts_with("\r\n")) return rest.substr(2);
  return rest.substr(1);
}

}  // namespace

std::optional<size_t> find_head_end(std::string_view buffer, size_t from) {
  if (buffer.size() < 4) return std::nullopt;
  // The end mark may be split between two reads. If 100 bytes ended in "\r\n\r" and a "\n"
  // arrives, a search with from = 100 starts at 97, finds the mark there and returns 101.
  const size_t start = from > 3 ? from - 3 : 0;
  const size_t at = buffer.find("\r\n\r\n", start);
  if (at == std::string_view::npos) return std::nullopt;
  return at + 4;
}

RequestLine parse_request_line(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  RequestLine out;
  // The loop fills the method, then the target. Later words, the HTTP version among them, are not
  // looked at, and a word that is not there becomes an empty string.
  std::string* words[] = {&out.method, &out.target};
  size_t pos = 0;
  for (std::string* word : words) {
    while (pos < line.size()) {
      const size_t space = common::white_space_length(line, pos);
      if (space == 0) break;
      pos += space;
    }
    const size_t start = pos;
    while (pos < line.size() && common::white_space_length(line, pos) == 0) ++pos;
    *word = std::string(line.substr(start, pos - start));
  }
  return out;
}

bool is_connect_method(std::string_view method) {
  return method.size() == 7 && ascii_iequals(method, "connect");
}

std::optional<HostPort> split_host_port(std::string_view text, uint16_t default_port) {
  text = common::trim_unicode(text);
  if (text.empty()) return std::nullopt;
  // The last colon is the candidate for the port; for a bracketed literal it is replaced below.
  size_t colon = text.rfind(':');
  // An IPv6 literal's own colons sit inside its brackets: only a colon after "]" starts a port.
  if (text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[::1]" ends at its bracket, so it has no port and takes the default.
    if (close + 1 == text.size()) return HostPort{std::string(text), default_port};
    if (text[close + 1] != ':') return std::nullopt;
    colon = close + 1;
  }
  if (colon == std::string_view::npos || colon == 0)
    return HostPort{std::string(text), default_port};
  std::string_view digits = text.substr(colon + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // A colon with nothing after it is an error, not a request for the default port. Five digits
  // give at most 99999, so the sum fits in 32 bits and the range can be checked afterwards.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port > 65'535) return std::nullopt;
  return HostPort{std::string(text.substr(0, colon)), static_cast<uint16_t>(port)};
}

std::optional<AbsoluteTarget> parse_absolute_form(std::string_view target) {
  if (!target.starts_with("http://") && !target.starts_with("HTTP://")) return std::nullopt;
  // Both accepted prefixes are seven characters long.
  std::string_view rest = target.substr(7);
  const size_t slash = rest.find('/');
  // Without a slash, slash is npos and substr takes the whole rest as the authority.
  std::string_view authority = rest.substr(0, slash);
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::optional<HostPort> host_port = split_host_port(authority, 80);
  if (!host_port) return std::nullopt;
  return AbsoluteTarget{std::move(host_port->host), host_port->port, std::move(path)};
}

// Rebuilds the head rather than editing it: a new request line, then the client's header lines
// filtered one at a time. Credentials are stripped first, so the token never goes on to the
// upstream.
std::string forwarded_head(std::string_view method, std::string_view path, std::string_view head) {
  std::string rest = strip_proxy_authorization(head_after_request_line(head));
  std::string out;
  // The fixed text needs 31 bytes: 1 for the space, 11 for the version with its line end and 19
  // for the Connection line. The 40 covers that.
  out.reserve(method.size() + path.size() + rest.size() + 40);
  out.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find('\n', start);
    end = end == std::string::npos ? rest.size() : end + 1;
    std::string_view piece = std::string_view(rest).substr(start, end - start);
    start = end;
    // Only an empty line that is also the last piece closes the head, so the header is added once
    // and just before it. The client's own Connection lines are dropped below, which leaves this
    // one as the only one.
    if (piece == "\r\n" && start == rest.size()) out.append("Connection: close\r\n");
    if (!is_hop_header(piece)) out.append(piece);
  }
  return out;
}

}  // namespace lumora::bridge
