// Public-address and internal-name tests, pinned addresses and the media redirect policy.
#include "net/address_guard.hpp"
#include "common/ascii.hpp"
#include "common/free_with.hpp"
#include "common/ip_address.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace lumora::net {
namespace {

constexpr int kMediaMaxRedirects = 3;

// Takes the octets in written order, b[0] first. Whatever no test below matches counts as public.
bool is_public_v4(const asio::ip::address_v4::bytes_type& b) {
  if (b[0] == 0 || b[0] == 10 || b[0] == 100 || b[0] == 127) return false;
  if (b[0] == 169 && b[1] == 254) return false;
  if (b[0] == 172 && b[1] >= 16 && b[1] <= 31) return false;
  // This range, 198.51.100.x and 203.0.113.x are reserved for documentation.
  if (b[0] == 192 && b[1] == 0 && b[2] == 2) return false;
  if (b[0] == 192 && b[1] == 168) return false;
  if (b[0] == 198 && b[1] == 51 && b[2] == 100) return false;
  if (b[0] == 203 && b[1] == 0 && b[2] == 113) return false;
  if (b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255) return false;
  return true;
}

// "host.." becomes "host", and a text of dots alone becomes empty, so callers test for empty again
// afterwards.
std::string strip_trailing_dots(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return std::string(text);
}

net::HttpError refused(const char* text) {
  return net::HttpError{net::HttpErrorKind::Redirect, text, {}};
}

}  // namespace

bool is_public_ip(const asio::ip::address& address) {
  if (address.is_v4()) return is_public_v4(address.to_v4().to_bytes());
  const auto b = address.to_v6().to_bytes();
  // The leading sixteen bits as one number, for the prefix masks below: fe80::1 gives 0xfe80.
  const unsigned first = (unsigned{b[0]} << 8) | b[1];
  bool all_zero_but_last = true;
  for (int i = 0; i < 15; ++i)
    if (b[i] != 0) all_zero_but_last = false;
  // The unspecified address :: and the loopback ::1.
  if (all_zero_but_last && (b[15] == 0 || b[15] == 1)) return false;
  // Link-local, fe80::/10: the mask keeps ten bits, so 0xfebf matches and 0xfec0 does not.
  if ((first & 0xffc0) == 0xfe80) return false;
  // Unique local, fc00::/7: 0xfd12 masked gives 0xfc00, so fd12::1 is refused.
  if ((first & 0xfe00) == 0xfc00) return false;
  if (first != 0) return true;
  bool mapped = b[10] == 0xff && b[11] == 0xff;
  for (int i = 2; i < 10; ++i)
    if (b[i] != 0) mapped = false;
  if (mapped) return is_public_v4({b[12], b[13], b[14], b[15]});
  return true;
}

// Compares in lower case without trailing dots, so "LOCALHOST." is blocked. An empty name is not
// blocked here; vet_media_target refuses it separately.
bool is_blocked_hostname(std::string_view host) {
  if (host.empty()) return false;
  std::string name = ascii_lower(strip_trailing_dots(host));
  if (name.empty()) return false;
  static constexpr std::string_view kNames[] = {"localhost", "metadata", "kubernetes",
                                                "ip6-loopback", "ip6-localhost"};
  for (auto blocked : kNames)
    if (name == blocked) return true;
  // Cloud instance-metadata names: metadata.<anything>.internal, three labels.
  if (name.starts_with("metadata.") && name.ends_with(".internal")) {
    std::string_view middle(name);
    middle = middle.substr(9, middle.size() - 9 - 9);
    if (!middle.empty() && middle.find('.') == std::string_view::npos) return true;
  }
  // The leading dot makes these match whole labels: "printer.lan" is blocked, "mywlan" is not.
  static constexpr std::string_view kSuffixes[] = {".localhost", ".local", ".internal",   ".lan",
                                                   ".corp",      ".home",  ".localdomain"};
  for (auto suffix : kSuffixes)
    if (name.ends_with(suffix)) return true;
  return false;
}

std::optional<asio::ip::address> host_as_ip(std::string_view host) {
  std::string text(host);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
    std::error_code error;
    auto v6 = asio::ip::make_address_v6(text, error);
    if (error) return std::nullopt;
    return asio::ip::address(v6);
  }
  if (text.find(':') != std::string::npos) {
    std::error_code error;
    auto v6 = asio::ip::make_address_v6(text, error);
    if (error) return std::nullopt;
    return asio::ip::address(v6);
  }
  // Dotted IPv4 only: four decimal parts, as inet_pton reads them.
  unsigned char bytes[4];
  if (inet_pton(AF_INET, text.c_str(), bytes) != 1) return std::nullopt;
  return asio::ip::address(asio::ip::address_v4({bytes[0], bytes[1], bytes[2], bytes[3]}));
}

// Gives nothing when the URL has no host or no effective port. The host keeps the URL's own
// spelling, not the normalized form used for vetting.
std::optional<net::PinnedHost> build_pinned_addrs(const net::ParsedUrl& url,
                                                  const std::vector<asio::ip::address>& ips) {
  if (url.host.empty()) return std::nullopt;
  auto port = net::effective_port(url);
  if (!port) return std::nullopt;
  net::PinnedHost pinned;
  pinned.host = url.host;
  for (const auto& ip : ips) pinned.addrs.emplace_back(ip, *port);
  return pinned;
}

// Tests that need no lookup run first, so resolve is called only for a name that passed them.
// Success carries the addresses to pin, or an empty optional when there are none.
TargetVerdict vet_media_target(const net::ParsedUrl& url, bool names_to_proxy,
                               const HostResolver& resolve) {
  auto refuse = [](TargetFault fault, std::string detail = {}) {
    return TargetRefusal{fault, std::move(detail)};
  };
  if (url.scheme != "http" && url.scheme != "https") return refuse(TargetFault::Scheme);
  if (url.host.empty()) return refuse(TargetFault::NoHost);
  std::string host = ascii_lower(strip_trailing_dots(url.host));
  // An IP literal, bracketed IPv6 included, is judged by address whether or not a proxy is in
  // use; it is never a name to look up.
  if (auto ip = host_as_ip(host)) {
    if (!is_public_ip(*ip)) return refuse(TargetFault::Internal);
    return build_pinned_addrs(url, {*ip});
  }
  if (host.empty()) return refuse(TargetFault::NoHost);
  // A bracketed host that host_as_ip could not parse as IPv6.
  if (host.front() == '[') return refuse(TargetFault::BadHost);
  if (is_blocked_hostname(host)) return refuse(TargetFault::Internal);
  // The name is left for the proxy to resolve, so nothing is looked up or pinned here.
  if (names_to_proxy) return std::optional<net::PinnedHost>{};
  // The refusal carries the normalized name, ready for the caller to look up.
  if (!resolve) return refuse(TargetFault::LookupNeeded, host);
  auto addresses = resolve(host);
  if (!addresses) return refuse(TargetFault::Unresolved, addresses.error());
  if (addresses->empty()) return refuse(TargetFault::NoAddresses);
  // One internal address refuses the whole target, even beside public ones.
  for (const auto& ip : *addresses)
    if (!is_public_ip(ip)) return refuse(TargetFault::Internal);
  return build_pinned_addrs(url, *addresses);
}

net::HttpResult<std::optional<net::PinnedHost>> media_redirect_policy(
    const std::vector<std::string>& previous, const net::ParsedUrl& next, bool names_to_proxy,
    const HostResolver& resolve) {
  // Three previous entries still pass and a fourth is refused, before any lookup is spent on the
  // target.
  if (static_cast<int>(previous.size()) > kMediaMaxRedirects)
    return refused("demasiados redirects");
  auto verdict = vet_media_target(next, names_to_proxy, resolve);
  if (verdict) return std::move(verdict).value();
  // Only the scheme has its own text; the other faults, a failed lookup included, share the last
  // one.
  if (verdict.error().fault == TargetFault::Scheme)
    return refused("esquema de redirect no permitido");
  return refused("redirect a host interno");
}

Result<std::vector<asio::ip::address>> system_resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Restricting the socket type keeps getaddrinfo from repeating each address per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The port "0" is a placeholder; build_pinned_addrs takes the real one from the URL.
  int code = getaddrinfo(host.c_str(), "0", &hints, &found);
  if (code != 0) return Err(gai_strerror(code));
  CUnique<addrinfo, freeaddrinfo> owner(found);
  std::vector<asio::ip::address> addresses;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    // Entries that do not convert are dropped, so a successful lookup can still return an empty
    // list, which vet_media_target refuses.
    if (auto ip = to_ip_address(entry->ai_addr)) addresses.push_back(*ip);
  }
  return addresses;
}

}  // namespace lumora::net
