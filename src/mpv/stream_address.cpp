// Which addresses the player opens. The form is checked by hand rather than by a URL parser:
// libmpv and FFmpeg take "scheme:" followed by a path as a local file, and some parsers read
// "http:/x" as a host.
#include "mpv/stream_address.hpp"

#include <algorithm>
#include <iterator>

#include "common/ascii.hpp"

namespace lumora::mpv {
namespace {

constexpr std::string_view kStreamSchemes[] = {"http", "https", "rtmp", "rtmps", "rtsp",
                                               "rtp",  "udp",   "mms",  "mmsh"};

bool is_scheme_char(char c, bool first) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of url's scheme when "://" follows it, else 0.
std::size_t scheme_length(std::string_view url) {
  std::size_t end = url.find("://");
  if (end == std::string_view::npos || end == 0) return 0;
  for (std::size_t i = 0; i < end; ++i)
    if (!is_scheme_char(url[i], i == 0)) return 0;
  return end;
}

// The host of an authority ("user@host:port", "[::1]:80"); empty when it names none.
std::string_view authority_host(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    return authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool has_host(std::string_view after_scheme) {
  std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
  std::string_view host = authority_host(authority);
  return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '\\';
  });
}

}  // namespace

Result<std::string> stream_address(std::string_view url) {
  std::size_t scheme = scheme_length(url);
  std::string lowered = ascii_lower(url.substr(0, scheme));
  if (scheme == 0 || !has_host(url.substr(scheme + 3)) ||
      std::find(std::begin(kStreamSchemes), std::end(kStreamSchemes), lowered) ==
          std::end(kStreamSchemes))
    return Err("URL no admitida: solo se reproducen transmisiones de red");
  if (url.size() > kMaxStreamUrlBytes)
    return Err("URL no admitida: la dirección supera los 4095 bytes");
  return lowered + std::string(url.substr(scheme));
}

std::string_view stream_scheme(std::string_view address) {
  return address.substr(0, scheme_length(address));
}

std::string_view stream_host(std::string_view address) {
  std::size_t scheme = scheme_length(address);
  if (scheme == 0) return {};
  std::string_view after_scheme = address.substr(scheme + 3);
  return authority_host(after_scheme.substr(0, after_scheme.find_first_of("/?#")));
}

bool proxy_carries(std::string_view address) {
  return ascii_istarts_with(address, "http://") || ascii_istarts_with(address, "https://");
}

Result<std::string> admitted_address(std::string_view url, bool proxied) {
  auto address = stream_address(url);
  if (address && proxied && !proxy_carries(*address))
    return Err("con el proxy activo solo se reproducen direcciones http y https");
  return address;
}

bool is_stream_url(std::string_view url) {
  return stream_address(url).ok();
}

}  // namespace lumora::mpv
