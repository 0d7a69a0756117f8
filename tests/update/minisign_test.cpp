// Minisign verification against signatures the minisign program made with a key made at test
// time: only an untouched package, signed with the configured key and prehashed, verifies.
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "update/update_fixtures.hpp"

namespace lumora::update {
namespace {

using testupdate::base64;
using testupdate::SigningKey;

// Makes two signing keys for a test, signs a short script with them and gives the verifier the
// signature text, whole or with one part changed. SetUp reads the public half of key_ into
// public_key_, the key the tests verify against, while other_key_ supplies signatures that must be
// refused. with_line and line_of work on the text by line number, counted from 0, so a case can
// change one line and keep the others as signed. The last test turns to the public key's own text
// and its encoded form.
constexpr std::string_view kPackage = "#!/bin/sh\necho new program\n";

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // with a missing key.
    ASSERT_TRUE(key_.ready() && other_key_.ready()) << "minisign -G failed";
    auto key = read_encoded_public_key(key_.encoded_public_key());
    ASSERT_TRUE(key.ok()) << key.error();
    public_key_ = *key;
  }

  // The signature text with one of its four lines replaced.
  static std::string with_line(const std::string& signature, size_t index,
                               const std::string& line) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line break leaves start at the end of the text and the loop stops, so four ended
    // lines give four entries and no empty fifth. Without it, find gives npos, substr takes the
    // rest, and the break comes before end + 1 could wrap to 0.
    while (start < signature.size()) {
      size_t end = signature.find('\n', start);
      lines.push_back(signature.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // at() throws for an index past the last line, so a wrong index cannot pass as an unchanged
    // signature.
    lines.at(index) = line;
    std::string out;
    for (const auto& each : lines) out += each + "\n";
    return out;
  }

  // The line must exist: past the last line break find gives npos, and npos + 1 is 0, which starts
  // again at the first line.
  static std::string line_of(const std::string& signature, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) start = signature.find('\n', start) + 1;
    return signature.substr(start, signature.find('\n', start) - start);
  }

  // GoogleTest builds a new fixture object for each test, so these keys are not shared between
  // tests.
  SigningKey key_;
  SigningKey other_key_;
  PublicKey public_key_;
};

TEST_F(MinisignTest, AGoodSignatureGivesItsTrustedComment) {
  std::string signature = key_.sign(kPackage, "version:1.0.2\tfile:lumoracast");
  ASSERT_FALSE(signature.empty());
  auto comment = verify_signature(kPackage, signature, public_key_);
  ASSERT_TRUE(comment.ok()) << comment.error();
  EXPECT_EQ(*comment, "version:1.0.2\tfile:lumoracast");

  // Line ends written as CR LF and a missing final line end read the same.
  std::string crlf;
  for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify_signature(kPackage, crlf, public_key_).ok());
  EXPECT_TRUE(
      verify_signature(kPackage, signature.substr(0, signature.size() - 1), public_key_).ok());
}

TEST_F(MinisignTest, EveryAlteredOrForeignSignatureIsRefused) {
  const std::string good = key_.sign(kPackage, "version:1.0.2");
  const std::string foreign = other_key_.sign(kPackage, "version:1.0.2");
  const std::string legacy = key_.sign(kPackage, "version:1.0.2", /*legacy=*/true);
  // An empty text is refused anyway, so a failed signing would let the cases below pass without
  // testing what they name.
  ASSERT_FALSE(good.empty() || foreign.empty() || legacy.empty());

  // The other key's signature with this key's id: the signature itself must fail.
  auto foreign_bytes = decode_base64(line_of(foreign, 1));
  auto good_bytes = decode_base64(line_of(good, 1));
  ASSERT_TRUE(foreign_bytes && good_bytes);
  std::string forged = *foreign_bytes;
  // The decoded line holds 2 bytes of algorithm, 8 of key id, then the signature. Replacing bytes
  // 2 to 9 makes the id match, so the id alone cannot give the refusal.
  forged.replace(2, 8, good_bytes->substr(2, 8));
  // This key's signature whose global signature is the other key's.
  std::string foreign_global = with_line(good, 3, line_of(foreign, 3));

  std::string altered_package(kPackage);
  // Only the final line break changes, so the length stays the same. The case cut to 10 bytes
  // keeps just the first line, "#!/bin/sh" and its line break.
  altered_package.back() = '!';

  struct Case {
    const char* what;
    std::string package;
    std::string signature;
  };
  // Some cases depend on what they leave intact. "EDshort" starts with the prehashed algorithm's
  // mark, so its length is what is wrong. For the missing line, rfind starts before the final line
  // break and finds the one that ends the third line, so exactly three lines remain.
  const Case cases[] = {
      {"package altered", altered_package, good},
      {"package cut short", std::string(kPackage.substr(0, 10)), good},
      {"made with another key (its key id)", std::string(kPackage), foreign},
      {"another key's signature under this key id", std::string(kPackage),
       with_line(good, 1, base64(forged))},
      {"trusted comment tampered", std::string(kPackage),
       with_line(good, 2, "trusted comment: version:9.9.9")},
      {"trusted comment with another key's global signature", std::string(kPackage),
       foreign_global},
      {"legacy signature without prehash", std::string(kPackage), legacy},
      {"untrusted comment missing", std::string(kPackage), with_line(good, 0, "comment")},
      {"trusted comment line missing its prefix", std::string(kPackage),
       with_line(good, 2, "version:1.0.2")},
      {"signature line not Base64", std::string(kPackage), with_line(good, 1, "not base64!")},
      {"signature line of the wrong length", std::string(kPackage),
       with_line(good, 1, base64("EDshort"))},
      {"global signature of the wrong length", std::string(kPackage),
       with_line(good, 3, base64("short"))},
      {"a line missing", std::string(kPackage), good.substr(0, good.rfind('\n', good.size() - 2))},
      {"an extra line", std::string(kPackage), good + "extra\n"},
      {"empty", std::string(kPackage), ""},
  };
  for (const auto& c : cases) {
    auto result = verify_signature(c.package, c.signature, public_key_);
    EXPECT_FALSE(result.ok()) << c.what;
  }
  // The tampered comment and the foreign key are told apart from a broken signature.
  EXPECT_EQ(verify_signature(kPackage, foreign, public_key_).error(),
            "the signature was made with another key");
  EXPECT_EQ(
      verify_signature(kPackage, with_line(good, 2, "trusted comment: version:9.9.9"), public_key_)
          .error(),
      "the trusted comment does not match its signature");
  EXPECT_EQ(verify_signature(kPackage, legacy, public_key_).error(),
            "legacy signatures without a prehash are refused");
}

TEST_F(MinisignTest, PublicKeysInTheConfigurationsForm) {
  // The configuration's form: 152 Base64 characters of the two-line key text.
  EXPECT_EQ(key_.encoded_public_key().size(), 152u);
  auto text_key = read_public_key(key_.public_text());
  ASSERT_TRUE(text_key.ok()) << text_key.error();
  EXPECT_EQ(text_key->key_id, public_key_.key_id);
  EXPECT_EQ(text_key->key, public_key_.key);

  std::string key_line = line_of(key_.public_text(), 1);
  auto key_bytes = decode_base64(key_line);
  ASSERT_TRUE(key_bytes.has_value());
  std::string other_algorithm = *key_bytes;
  // Only the second algorithm byte changes; key id, key and length stay right, so the algorithm is
  // the sole reason to refuse.
  other_algorithm[1] = 'X';
  const std::pair<const char*, std::string> bad[] = {
      {"not Base64", "%%%"},
      {"empty", ""},
      {"one line only", base64(key_line)},
      {"no untrusted comment", base64("comment\n" + key_line + "\n")},
      {"a short key", base64("untrusted comment: k\n" + base64(key_bytes->substr(0, 20)) + "\n")},
      {"another algorithm", base64("untrusted comment: k\n" + base64(other_algorithm) + "\n")},
  };
  for (const auto& [what, encoded] : bad)
    EXPECT_FALSE(read_encoded_public_key(encoded).ok()) << what;
}

}  // namespace
}  // namespace lumora::update
