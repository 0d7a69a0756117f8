// Standard padded Base64 of bytes, for tests and harnesses that build Basic credentials or
// encoded inputs (the program itself only decodes).
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace lumora::testsupport {

inline std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

}  // namespace lumora::testsupport
