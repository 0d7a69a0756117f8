// The proxy settings reader: the stored record's text reader (round trip through the writer)
// and the set_proxy argument reader, with the checks and the URL built from what they read.
#include <string>

#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "proxy/proxy_config.hpp"
#include "proxy/proxy_route.hpp"

using namespace lumora;

namespace {

void use(const proxy::ProxyConfig& config) {
  (void)proxy::check_usable_proxy_config(config);
  (void)proxy::is_socks_record(config);
  (void)proxy::trimmed_host(config);
  if (auto url = proxy::build_proxy_url(config)) {
    FUZZ_CHECK(config.enabled && config.port != 0);
    // The credentials go in encoded: no raw user information separator from them.
    if (config.password && config.username && !config.username->empty())
      FUZZ_CHECK(proxy::percent_encode_userinfo(*config.password).find_first_of(":@/") ==
                 std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (auto config = proxy::deserialize_proxy_config(text)) {
    use(*config);
    // What the writer makes of a record reads back as the same record.
    auto again = proxy::deserialize_proxy_config(proxy::serialize_proxy_config(*config).str());
    FUZZ_CHECK(again.ok() && *again == *config);
  }
  if (auto read = json::read_json(text)) {
    if (auto config = proxy::read_proxy_config(read->value)) {
      use(*config);
      auto again = proxy::deserialize_proxy_config(proxy::serialize_proxy_config(*config).str());
      FUZZ_CHECK(again.ok() && *again == *config);
    }
  }
  return 0;
}
