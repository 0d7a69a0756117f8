// The bridge's proxy authorisation. The input is a token line and then a head, so the fuzzer
// can build matching credentials.
#include <string>

#include "bridge/proxy_auth.hpp"
#include "fuzz_check.hpp"
#include "support/base64_encode.hpp"

using namespace lumora;

using testsupport::base64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const size_t newline = input.find('\n');
  const std::string_view token = input.substr(0, newline);
  const std::string_view head =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  // Accepted only when the head carries "x:<token>" in standard base64.
  if (bridge::check_proxy_authorization(head, token))
    FUZZ_CHECK(head.find(base64(std::string(bridge::kProxyUser) + ":" + std::string(token))) !=
               std::string_view::npos);
  // Once stripped, no credentials are left to accept.
  const std::string stripped = bridge::strip_proxy_authorization(head);
  FUZZ_CHECK(stripped.size() <= head.size());
  FUZZ_CHECK(!bridge::check_proxy_authorization(stripped, token));
  FUZZ_CHECK(bridge::strip_proxy_authorization(stripped) == stripped);

  FUZZ_CHECK(bridge::constant_time_equal(token, head) == (token == head));
  return 0;
}
