// The desktop's proxy variables, taken out of the process environment at start so that FFmpeg
// inside the player never reads them on its own, and the no_proxy list's matching of a host.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/ascii.hpp"
#include "proxy/proxy_route.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::proxy {
namespace {

constexpr const char* kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                      "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// The lower-case name first, an empty value counting as unset.
std::string env_either(const char* lower, const char* upper) {
  if (const char* value = std::getenv(lower); value && *value) return value;
  if (const char* value = std::getenv(upper); value && *value) return value;
  return {};
}

std::string strip_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

struct IpAddress {
  int length = 0;  // 4 or 16
  unsigned char bytes[16] = {};
};

// An address literal as written in a URL or a list: dotted IPv4 or IPv6, no zone.
std::optional<IpAddress> canonical_address(const std::string& text) {
  IpAddress ip;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes) == 1) {
    ip.length = 4;
    return ip;
  }
  if (inet_pton(AF_INET6, text.c_str(), ip.bytes) == 1) {
    ip.length = 16;
    return ip;
  }
  return std::nullopt;
}

// What inet_aton reads as an IPv4 address ("127.1", "0x7f.0.0.1", "2130706433"), as FFmpeg's
// lookup does: digits, dots and hex forms only, beginning with a digit (inet_aton alone would
// also take trailing text after a blank).
std::optional<in_addr> numeric_ipv4(const std::string& text) {
  in_addr v4{};
  if (text.empty() || text.front() < '0' || text.front() > '9' ||
      text.find_first_not_of("0123456789abcdefx.") != std::string::npos ||
      inet_aton(text.c_str(), &v4) == 0)
    return std::nullopt;
  return v4;
}

// Digits and dots, or a number inet_aton reads: no name, whatever else it is.
bool looks_numeric(const std::string& text) {
  return text.find_first_not_of("0123456789.") == std::string::npos || numeric_ipv4(text);
}

// The address a resolver connects to for host: an IPv6 literal, or an IPv4 address in any form
// inet_aton reads.
std::optional<IpAddress> host_address(const std::string& host) {
  if (std::optional<IpAddress> literal = canonical_address(host)) return literal;
  std::optional<in_addr> v4 = numeric_ipv4(host);
  if (!v4) return std::nullopt;
  IpAddress ip;
  ip.length = 4;
  std::memcpy(ip.bytes, &*v4, 4);
  return ip;
}

// An entry "10.0.0.1" or "10.0.0.0/8" (IPv6 alike) against an address; false for any other
// entry.
bool range_holds(const std::string& entry, const IpAddress& host) {
  size_t slash = entry.find('/');
  std::optional<IpAddress> network = canonical_address(entry.substr(0, slash));
  if (!network || network->length != host.length) return false;
  int bits = host.length * 8;
  if (slash != std::string::npos) {
    std::string digits = entry.substr(slash + 1);
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    bits = std::stoi(digits);
    if (bits > host.length * 8) return false;
  }
  for (int i = 0; i < host.length && bits > 0; ++i, bits -= 8) {
    unsigned char mask = bits >= 8 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - bits));
    if ((network->bytes[i] & mask) != (host.bytes[i] & mask)) return false;
  }
  return true;
}

// A name entry (already without its "*", dots and case) against a name host: itself and every
// name under it. An entry that is or looks like an address, or carries a port, names nothing.
bool name_holds(const std::string& entry, const std::string& host) {
  if (entry.find_first_of(":/") != std::string::npos || looks_numeric(entry)) return false;
  if (entry == host) return true;
  return host.size() > entry.size() && host.ends_with(entry) &&
         host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

DesktopProxy read_desktop_proxy_from_environment() {
  DesktopProxy read;
  read.http_proxy = env_either("http_proxy", "HTTP_PROXY");
  read.https_proxy = env_either("https_proxy", "HTTPS_PROXY");
  read.all_proxy = env_either("all_proxy", "ALL_PROXY");
  read.no_proxy = env_either("no_proxy", "NO_PROXY");
  return read;
}

DesktopProxy take_desktop_proxy_from_environment() {
  DesktopProxy taken = read_desktop_proxy_from_environment();
  for (const char* name : kVariables) unsetenv(name);
  return taken;
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host_text) {
  std::string host = ascii_lower(strip_brackets(host_text));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  const std::optional<IpAddress> address = host_address(host);
  // Neither an address nor a name (an IPv6 literal with a zone): only "*" exempts it.
  const bool name = !address && host.find(':') == std::string::npos;
  size_t i = 0;
  while (i < no_proxy.size()) {
    size_t end = no_proxy.find_first_of(", \t", i);
    if (end == std::string_view::npos) end = no_proxy.size();
    std::string entry = ascii_lower(no_proxy.substr(i, end - i));
    i = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // "*.lan" and "*lan" as FFmpeg reads them: the domain "lan" and every name under it.
    if (entry.front() == '*') entry.erase(0, 1);
    entry = strip_brackets(entry);
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (address ? range_holds(entry, *address) : name && name_holds(entry, host)) return true;
  }
  return false;
}

}  // namespace lumora::proxy
