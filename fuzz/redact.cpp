// The diagnostics masking over any text bound for the log: after whatever came before, a
// password in each of the forms it recognises no longer shows.
#include <string>

#include "diag/redact.hpp"
#include "fuzz_check.hpp"

using namespace lumora;

namespace {

constexpr std::string_view kSecret = "Zq7Secret9Wv";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  (void)diag::redact_secrets(text);
  if (text.find(kSecret) != std::string_view::npos) return 0;
  const std::string secret(kSecret);
  for (const std::string& line :
       {"\npassword=" + secret + "\n", "\n{\"password\":\"" + secret + "\"}\n",
        "\nhttp://user:" + secret + "@host/x\n", "\nhttp://h/live/user/" + secret + "/1.ts\n"}) {
    const std::string masked = diag::redact_secrets(std::string(text) + line);
    FUZZ_CHECK(masked.find(kSecret) == std::string::npos);
  }
  return 0;
}
