// The strict base64 decoder (the bridge's credentials, the programme guide's texts) against
// OpenSSL's encoder: what decodes is exactly the canonical encoding of what it decodes to, and
// every canonical encoding decodes.
#include <string>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "support/base64_encode.hpp"
#include "xtream/xtream.hpp"

using namespace lumora;

using testsupport::base64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  const std::optional<std::string> decoded = decode_canonical_base64(text);
  if (decoded) FUZZ_CHECK(base64(*decoded) == text);
  const std::string encoded = base64(text);
  const std::optional<std::string> round = decode_canonical_base64(encoded);
  FUZZ_CHECK(round && *round == text);

  // The guide's reader keeps a text that is no canonical base64 of valid UTF-8 as sent.
  const std::string guide = xtream::decode_base64_text(text);
  if (decoded && common::is_valid_utf8(*decoded))
    FUZZ_CHECK(guide == *decoded);
  else
    FUZZ_CHECK(guide == text);
  if (common::is_valid_utf8(text)) FUZZ_CHECK(xtream::decode_base64_text(encoded) == text);
  return 0;
}
