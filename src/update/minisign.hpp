// Minisign signatures with libsodium: the public key in the configuration's form and the check of
// a signature file against data, its trusted comment included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace lumora::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key of a public-key text ("untrusted comment: ..." and the key line), or why it cannot be
// read. Any thread.
Result<PublicKey> read_public_key(std::string_view text);

// The key of the Base64 encoding of a public-key text (the configuration's form). Any thread.
Result<PublicKey> read_encoded_public_key(std::string_view base64_text);

// The trusted comment of signature_text (a signature file's text) once the signature verifies
// for data with key: the key id matches, the Ed25519 signature covers the BLAKE2b-512 hash of
// data ("ED"; the legacy unhashed "Ed" is refused) and the global signature covers the signature
// and the trusted comment. Otherwise why not. Any thread.
Result<std::string> verify_signature(std::string_view data, std::string_view signature_text,
                                     const PublicKey& key);

// The bytes of canonical Base64 text (padded, no blanks), or none. Any thread.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace lumora::update
