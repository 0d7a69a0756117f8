// The body reader's scanner and UTF-8 repair, fed a small corpus cut at every byte (and at
// every pair of bytes): the text never depends on where the network split the body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "json/body_text.hpp"

namespace lumora::json {
namespace {

struct Case {
  std::string body;
  std::string text;  // the reader's text: up to the first value's close, repaired, mark removed
};

const std::vector<Case> kCorpus = {
    {R"([{"a":"]"},{"b":"}"}] trailing junk)", R"([{"a":"]"},{"b":"}"}])"},
    {R"({"q":"he said \"]\" \\"} {"second":1})", R"({"q":"he said \"]\" \\"})"},
    {R"({"long":"0123456789abcdef\\\"]}[{0123456789abcdef","n":[1,{"x":"]"}]} tail)",
     R"({"long":"0123456789abcdef\\\"]}[{0123456789abcdef","n":[1,{"x":"]"}]})"},
    {"\xEF\xBB\xBF[1,2]", "[1,2]"},
    {"\xEF\xBB\xBF\xEF\xBB\xBF[1]", "\xEF\xBB\xBF[1]"},  // the mark goes once
    {"[\"\xC3\x28\xFF\"]", "[\"\xEF\xBF\xBD(\xEF\xBF\xBD\"]"},
    {"[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBA\"]",
     "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBA\"]"},
    {"[\"\xE2\x82\"]", "[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"},  // a sequence cut short by the quote
    {"  {\"n\":[[[]]]}\n<br>warning", "  {\"n\":[[[]]]}"},
    {"] late", "]"},  // a close before any open ends the value too
    {"42", "42"},     // a scalar: the whole body
    {"", ""},
    {"[1,2", "[1,2"},  // never closed: what came
    {"\xEF\xBB", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

// The reader's text for body delivered in the given pieces.
std::string read_in_pieces(const std::vector<std::string_view>& pieces) {
  FirstValueScanner scanner;
  Utf8Stream utf8;
  std::string text;
  for (std::string_view piece : pieces) {
    size_t end = scanner.feed(piece);
    if (end != std::string_view::npos) {
      text += utf8.feed(piece.substr(0, end));
      break;
    }
    text += utf8.feed(piece);
  }
  return text + utf8.finish();
}

TEST(BodyText, WholeBody) {
  for (const Case& c : kCorpus) {
    EXPECT_EQ(read_in_pieces({c.body}), c.text) << c.body;
    EXPECT_TRUE(common::is_valid_utf8(read_in_pieces({c.body})));
  }
}

TEST(BodyText, EverySplitInTwoAndThree) {
  for (const Case& c : kCorpus) {
    std::string_view body = c.body;
    for (size_t i = 0; i <= body.size(); ++i) {
      ASSERT_EQ(read_in_pieces({body.substr(0, i), body.substr(i)}), c.text)
          << c.body << " cut at " << i;
      for (size_t j = i; j <= body.size(); ++j)
        ASSERT_EQ(read_in_pieces({body.substr(0, i), body.substr(i, j - i), body.substr(j)}),
                  c.text)
            << c.body << " cut at " << i << " and " << j;
    }
  }
}

TEST(BodyText, ByteByByte) {
  for (const Case& c : kCorpus) {
    std::vector<std::string_view> bytes;
    for (size_t i = 0; i < c.body.size(); ++i)
      bytes.push_back(std::string_view(c.body).substr(i, 1));
    EXPECT_EQ(read_in_pieces(bytes), c.text) << c.body;
  }
}

TEST(BodyText, WholeBodyHelper) {
  EXPECT_EQ(body_text("\xEF\xBB\xBF{\"a\":\"\xFF\"}"), "{\"a\":\"\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace lumora::json
