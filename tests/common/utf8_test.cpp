/*
 * Checks the UTF-8 helpers on raw byte strings written as hex escapes. Repair and trimming compare
 * whole strings, decoding feeds its result back through the encoder, and counting sets code points
 * against UTF-16 units. The tests share no state, so their order does not matter.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace lumora::common {
namespace {

// The three bytes of an encoded surrogate become three replacement marks, not one: ED may not be
// followed by A0, and neither A0 nor 80 can start a sequence.
TEST(Utf8, RepairsInvalidSequences) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad\xFFtail", "bad\xEF\xBF\xBDtail"},
      {"cut\xC3", "cut\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong slash
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.input;
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input)));
  }
}

TEST(Utf8, TrimsTheWhiteSpaceSetOnly) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\xE3\x80\x80name\xC2\xA0", "name"},  // U+3000 and U+00A0 are white space
      {"\xE2\x80\x8Bname\xE2\x80\x8B", "\xE2\x80\x8Bname\xE2\x80\x8B"},  // U+200B is not
      {"\t\n\r", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.input), c.expected) << c.input;
}

TEST(Utf8, DecodesAndEncodesOneCodePoint) {
  struct Case {
    std::string bytes;
    size_t length;
    char32_t code_point;
  } cases[] = {
      {std::string("\0", 1), 1, 0},
      {"a", 1, 'a'},
      {"\xC3\xA9x", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC3", 0, 0},              // cut
      {"\xA9", 0, 0},              // a lone continuation byte
      {"\xED\xA0\x80", 0, 0},      // an encoded surrogate
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    char32_t decoded = 0;
    EXPECT_EQ(decode_code_point(c.bytes, 0, &decoded), c.length) << c.bytes;
    // Length 0 means failure, and the output value is then left unchecked.
    if (c.length == 0) continue;
    EXPECT_EQ(decoded, c.code_point) << c.bytes;
    std::string encoded;
    append_code_point(encoded, decoded);
    // Input may go on past the character: C3 A9 78 decodes with length 2, so only two bytes are
    // compared.
    EXPECT_EQ(encoded, c.bytes.substr(0, c.length));
  }
}

// U+1F600 lies above U+FFFF, so UTF-16 needs a surrogate pair for it: one code point, two units.
TEST(Utf8, CountsCharactersAndUtf16Units) {
  EXPECT_EQ(count_code_points("t\xC3\xA9"), 2u);
  EXPECT_EQ(count_utf16_units("t\xC3\xA9"), 2u);
  EXPECT_EQ(count_code_points("\xF0\x9F\x98\x80"), 1u);
  EXPECT_EQ(count_utf16_units("\xF0\x9F\x98\x80"), 2u);
}

}  // namespace
}  // namespace lumora::common
