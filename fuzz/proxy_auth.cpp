// The bridge's proxy authorisation. The input is a token line and then a head, so the fuzzer
// can build matching credentials.
#include <string>

#include <openssl/evp.h>

#include "bridge/proxy_auth.hpp"
#include "fuzz_check.hpp"

using namespace lumora;

namespace {

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

}  // namespace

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
