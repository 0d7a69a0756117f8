// Reading minisign keys and signature files and checking them with libsodium.
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "common/base64.hpp"

namespace lumora::update {
namespace {

// The space after the colon belongs to the prefix, so a line without it is refused.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kKeyAlgorithm = "Ed";
// Differs from the legacy mark only in the case of its second letter, so the comparisons must stay
// case-sensitive.
constexpr std::string_view kHashedAlgorithm = "ED";
constexpr std::string_view kLegacyAlgorithm = "Ed";
constexpr size_t kAlgorithmBytes = 2;
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kSignatureBytes = crypto_sign_BYTES;
constexpr size_t kPrehashBytes = crypto_generichash_blake2b_BYTES_MAX;  // 64: BLAKE2b-512
// Far above any real key or signature file (minisign's comments stop at 1,024 bytes).
constexpr size_t kMaxTextBytes = 8192;

// sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure. The
// static runs it once, even with several threads arriving together, and a failure is remembered
// for the rest of the run.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of text without their line ends; a final line end adds no line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b", but "a\n\nb"
  // gives three lines: blank ones count, and so can break the exact line counts the readers ask
  // for.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  // Base64 makes four characters of three bytes, so a text of 8,192 bytes takes 10,924 characters;
  // twice the text limit leaves room for it and still bounds the work.
  if (text.size() > kMaxTextBytes * 2) return std::nullopt;
  return decode_canonical_base64(text);
}

Result<PublicKey> read_public_key(std::string_view text) {
  if (text.size() > kMaxTextBytes) return Err("the public key is too long");
  auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return Err("the public key is not a minisign public key");
  auto bytes = decode_base64(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42. The exact size is what makes the
  // fixed offsets of the copies below valid.
  if (!bytes || bytes->size() != kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES)
    return Err("the public key is not a minisign public key");
  if (std::string_view(*bytes).substr(0, kAlgorithmBytes) != kKeyAlgorithm)
    return Err("the public key is not an Ed25519 key");
  PublicKey key;
  auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  std::copy_n(data + kAlgorithmBytes, kKeyIdBytes, key.key_id.begin());
  std::copy_n(data + kAlgorithmBytes + kKeyIdBytes, key.key.size(), key.key.begin());
  return key;
}

// Two layers of Base64: the outer one holds the two-line key text, whose second line
// read_public_key decodes again.
Result<PublicKey> read_encoded_public_key(std::string_view base64_text) {
  auto text = decode_base64(base64_text);
  if (!text) return Err("the public key is not Base64");
  return read_public_key(*text);
}

Result<std::string> verify_signature(std::string_view data, std::string_view signature_text,
                                     const PublicKey& key) {
  if (!sodium_ready()) return Err("the signature library cannot start");
  if (signature_text.size() > kMaxTextBytes) return Err("the signature is too long");
  auto lines = lines_of(signature_text);
  // Exactly four lines: the untrusted comment, the signature, the trusted comment and the global
  // signature. The untrusted comment is checked for its prefix only, as no signature covers it.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return Err("the signature is not a minisign signature");
  auto signature = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  // 2 + 8 + 64 = 74 bytes for the signature line, but a bare 64 for the global one, which carries
  // neither algorithm nor key id.
  if (!signature || signature->size() != kAlgorithmBytes + kKeyIdBytes + kSignatureBytes ||
      !global || global->size() != kSignatureBytes)
    return Err("the signature is not a minisign signature");

  std::string_view algorithm = std::string_view(*signature).substr(0, kAlgorithmBytes);
  if (algorithm == kLegacyAlgorithm) return Err("legacy signatures without a prehash are refused");
  if (algorithm != kHashedAlgorithm) return Err("unknown signature algorithm");
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data());
  // The id only gives a clearer error for a wrong key; the proof is the signature check that
  // follows.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig + kAlgorithmBytes))
    return Err("the signature was made with another key");
  const unsigned char* ed25519 = sig + kAlgorithmBytes + kKeyIdBytes;

  unsigned char prehash[kPrehashBytes];
  // Hashed without a key, into the full 64 bytes. The signature is then checked over this hash,
  // not over the package itself.
  crypto_generichash_blake2b(prehash, sizeof prehash,
                             reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                             nullptr, 0);
  if (crypto_sign_verify_detached(ed25519, prehash, sizeof prehash, key.key.data()) != 0)
    return Err("the signature does not match the package");

  // The global signature binds the trusted comment to this signature.
  std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix.
  // The length is passed because those bytes may hold zeros. Unlike the package, this message is
  // verified directly, without a hash first.
  std::string signed_comment(reinterpret_cast<const char*>(ed25519), kSignatureBytes);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0)
    return Err("the trusted comment does not match its signature");
  // Copied, since comment is a view into the caller's signature_text.
  return std::string(comment);
}

}  // namespace lumora::update
