// Strict Base64 for text that must have exactly one reading: the standard alphabet, padded to a
// multiple of four, "=" only where the last group needs it, the unused low bits zero.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// The bytes of canonical standard Base64; none for anything else (blanks included). Any thread.
std::optional<std::string> decode_canonical_base64(std::string_view text);

}  // namespace lumora
