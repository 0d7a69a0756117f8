// The desktop's proxy and no_proxy list, taken out of the process environment at start so that
// FFmpeg inside the player never reads them on its own, and the list's matching of a host.
#include <arpa/inet.h>

#include <cstdlib>
#include <string>

#include "common/ascii.hpp"
#include "proxy/proxy_route.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::proxy {
namespace {

std::string strip_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

// An entry "10.0.0.0/8" or "fd00::/8" against an IP literal host.
bool cidr_matches(std::string_view entry, const std::string& host) {
  size_t slash = entry.find('/');
  std::string network(entry.substr(0, slash));
  int bits = -1;
  if (slash != std::string_view::npos) {
    std::string digits(entry.substr(slash + 1));
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    bits = std::stoi(digits);
  }
  unsigned char a[16], b[16];
  int length;
  if (inet_pton(AF_INET, network.c_str(), a) == 1 && inet_pton(AF_INET, host.c_str(), b) == 1) {
    length = 4;
  } else if (inet_pton(AF_INET6, network.c_str(), a) == 1 &&
             inet_pton(AF_INET6, host.c_str(), b) == 1) {
    length = 16;
  } else {
    return false;
  }
  if (bits < 0) bits = length * 8;
  if (bits > length * 8) return false;
  for (int i = 0; i < length && bits > 0; ++i, bits -= 8) {
    unsigned char mask = bits >= 8 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

}  // namespace

DesktopProxy take_desktop_proxy_from_environment() {
  DesktopProxy taken;
  if (const char* value = std::getenv("http_proxy")) taken.http_proxy = value;
  // The order the HTTP clients read them in: lower case first, an empty value counting as none.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (taken.no_proxy.empty() && value != nullptr) taken.no_proxy = value;
  }
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  return taken;
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host_text) {
  std::string host = ascii_lower(strip_brackets(host_text));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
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
    if (entry == host) return true;
    if (cidr_matches(entry, host)) return true;
    if (host.size() > entry.size() && host.ends_with(entry) &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

}  // namespace lumora::proxy
