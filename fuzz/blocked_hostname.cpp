// The guard's judgement of host texts: internal names by name alone (case and trailing full
// stops do not matter), IP literals, and the IPv4 forms URL parsers read.
#include <string>

#include "common/ascii.hpp"
#include "fuzz_check.hpp"
#include "net/address_guard.hpp"
#include "net/http_url.hpp"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string host(fuzz::as_text(data, size));
  const bool blocked = net::is_blocked_hostname(host);
  std::string upper = host;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  FUZZ_CHECK(net::is_blocked_hostname(upper) == blocked);
  FUZZ_CHECK(net::is_blocked_hostname(ascii_lower(host)) == blocked);
  if (!host.empty()) FUZZ_CHECK(net::is_blocked_hostname(host + ".") == blocked);

  if (auto ip = net::host_as_ip(host)) (void)net::is_public_ip(*ip);
  bool ends_in_number = false;
  if (auto v4 = net::parse_ipv4_host(host, &ends_in_number)) FUZZ_CHECK(ends_in_number);
  return 0;
}
