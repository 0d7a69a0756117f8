// The bridge token from OpenSSL's generator (seeded from the system's random source).
#include "bridge/token.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "common/hex.hpp"

namespace lumora::bridge {

Result<std::string> make_token() {
  std::array<unsigned char, kTokenBytes> bytes;
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    return Err("the random source failed");
  std::string token =
      hex_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

void wipe_secret(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace lumora::bridge
