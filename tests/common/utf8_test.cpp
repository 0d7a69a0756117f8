#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace lumora::common {
namespace {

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

TEST(Utf8, CountsCharactersAndUtf16Units) {
  EXPECT_EQ(count_code_points("t\xC3\xA9"), 2u);
  EXPECT_EQ(count_utf16_units("t\xC3\xA9"), 2u);
  EXPECT_EQ(count_code_points("\xF0\x9F\x98\x80"), 1u);
  EXPECT_EQ(count_utf16_units("\xF0\x9F\x98\x80"), 2u);
}

}  // namespace
}  // namespace lumora::common
