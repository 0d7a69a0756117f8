// The img scheme's request reading: the "u" value of the query, then the guard's verdict on it
// with and without a proxy in use. Whatever it lets through is pinned to public addresses, or
// is a name that is not internal left to the proxy.
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "img/image_proxy.hpp"
#include "net/address_guard.hpp"
#include "proxy/proxy_state.hpp"

using namespace lumora;

namespace {

// Names resolve to one public address of each family; no lookup leaves the process.
Result<std::vector<asio::ip::address>> fake_resolve(const std::string&) {
  return std::vector<asio::ip::address>{asio::ip::make_address("93.184.216.34"),
                                        asio::ip::make_address("2606:2800:220:1::1")};
}

void check_vetted(const Result<img::VettedImageUrl>& vetted, bool proxy_in_use) {
  if (!vetted) return;
  FUZZ_CHECK(vetted->url.scheme == "http" || vetted->url.scheme == "https");
  if (vetted->pinned) {
    FUZZ_CHECK(!vetted->pinned->addrs.empty());
    for (const auto& endpoint : vetted->pinned->addrs)
      FUZZ_CHECK(net::is_public_ip(endpoint.address()));
  } else {
    FUZZ_CHECK(proxy_in_use);
    FUZZ_CHECK(!net::is_blocked_hostname(vetted->url.host));
    FUZZ_CHECK(!net::host_as_ip(vetted->url.host));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view uri = fuzz::as_text(data, size);
  static proxy::ProxyState no_proxy;
  static proxy::ProxyState& with_proxy = *[] {
    auto* state = new proxy::ProxyState;  // lives as long as the process
    proxy::set_proxy_config(*state, {true, "http", "127.0.0.1", 3128, std::nullopt, std::nullopt});
    return state;
  }();

  const std::optional<std::string> u = img::image_query_value(uri);
  // The whole input as the value too, so the guard sees URLs the query form would rarely carry.
  for (const std::string_view value : {u ? std::string_view(*u) : uri, uri}) {
    if (u) FUZZ_CHECK(common::is_valid_utf8(*u));
    check_vetted(img::vet_image_url(value, no_proxy, fake_resolve), false);
    check_vetted(img::vet_image_url(value, no_proxy, {}), false);
    check_vetted(img::vet_image_url(value, with_proxy, fake_resolve), true);
  }
  return 0;
}
