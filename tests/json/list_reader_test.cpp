// The list reader against the whole-tree reader as the reference: over a table of texts, fed
// whole and in pieces cut at every size, it accepts what parse_node accepts, refuses what it
// refuses, and hands on the same elements (with the wanted members only, when named); and the
// tree reader against the JSON library.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "json/node.hpp"

namespace lumora::json {
namespace {

const std::vector<std::string> kTexts = {
    // Accepted.
    "[]",
    " \r\n\t[ ] \n",
    "\xEF\xBB\xBF[1]",
    R"([{"a":"x","b":[1,{"a":2}],"a":"dup"},["a","b"],"s",true,false,null])",
    R"([{"a":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00\u0000"}])",
    "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\"]",
    "[0,-0,7,-12,9223372036854775807,-9223372036854775808,18446744073709551615]",
    "[18446744073709551616,-9223372036854775809,1.5,-2.25e3,1E2,1e-400,0.1e+1]",
    R"([{"b":{"c":[{"d":[]}]},"a":{}},{},[]])",
    std::string(128, '[') + std::string(128, ']'),
    std::string("[1]\0 x", 6),
    // Refused.
    "",
    "   ",
    "\xEF\xBB[]",
    "[1,]",
    "[,1]",
    "[1 2]",
    "[1]]",
    "[1] x",
    "[[1]",
    R"([{"a" 1}])",
    R"([{"a":1,}])",
    R"([{1:1}])",
    "[tru]",
    "[nul]",
    "[01]",
    "[1.]",
    "[.5]",
    "[-]",
    "[1e]",
    "[1e400]",
    "[+1]",
    R"(["\x"])",
    R"(["\u12"])",
    R"(["\ud800"])",
    R"(["\udc00\ud800"])",
    R"(["\ud800\u0041"])",
    "[\"tab\there\"]",
    "[\"open]",
    std::string("[1,\0]", 5),
    // Malformed UTF-8, also in a member that is not wanted.
    "[{\"b\":\"\xC0\xAF\"}]",
    "[{\"b\":\"\xED\xA0\x80\"}]",
    "[{\"b\":\"\xE0\x80\x80\"}]",
    "[{\"b\":\"\xF4\x90\x80\x80\"}]",
    "[{\"b\":\"\xC3\"}]",
    "[{\"b\":\"\x80\"}]",
    std::string(129, '[') + std::string(129, ']'),
    // No array.
    R"({"a":[1]})",
    R"("text")",
    "12",
};

constexpr std::array<std::string_view, 1> kWanted = {"a"};

// The reference: the elements parse_node finds (an element object with only its "a" members
// when filtered), "error" when it refuses the text, "no array" when the value is no array.
std::vector<std::string> expected(const std::string& text, bool filtered) {
  auto tree = parse_node(text);
  if (!tree) return {"error"};
  if (!tree->is_array()) return {"no array"};
  std::vector<std::string> elements;
  for (Node& item : tree->items) {
    if (filtered && item.is_object()) {
      std::erase_if(item.members, [](const NodeMember& member) { return member.name != "a"; });
      // to_json keeps the last of two members of one name; the order of duplicates shows here.
      std::string names;
      for (const auto& member : item.members) names += to_json_text(to_json(member.value)).str();
      elements.push_back(to_json_text(to_json(item)).str() + names);
    } else {
      elements.push_back(to_json_text(to_json(item)).str());
    }
  }
  return elements;
}

std::vector<std::string> outcome(const Status& status, std::vector<std::string> elements) {
  if (status) return elements;
  if (status.error() == "se esperaba un array") return {"no array"};
  return {"error"};
}

std::function<bool(Node&&, size_t)> collector(std::vector<std::string>& elements, bool filtered) {
  return [&elements, filtered](Node&& node, size_t index) {
    EXPECT_EQ(index, elements.size());
    std::string names;
    if (filtered && node.is_object())
      for (const auto& member : node.members) names += to_json_text(to_json(member.value)).str();
    elements.push_back(to_json_text(to_json(node)).str() + names);
    return true;
  };
}

// The tree reader against the JSON library as an outside reference: it accepts what nlohmann
// accepts, nested up to 128 levels, and reads the same values.
TEST(JsonTree, ReadsWhatTheJsonLibraryReads) {
  for (const std::string& text : kTexts) {
    const auto tree = parse_node(text);
    const Json library = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (library.is_discarded() || text.find(std::string(129, '[')) != std::string::npos) {
      EXPECT_FALSE(tree.ok()) << text;
      continue;
    }
    ASSERT_TRUE(tree.ok()) << text << ": " << tree.error();
    EXPECT_EQ(to_json(*tree), library) << text;
  }
}

TEST(JsonList, ReadsWhatTheTreeReaderReadsWholeAndInPieces) {
  for (const std::string& text : kTexts) {
    for (bool filtered : {false, true}) {
      std::span<const std::string_view> wanted;
      if (filtered) wanted = kWanted;
      const std::vector<std::string> want = expected(text, filtered);
      std::vector<std::string> whole;
      Status read = read_array_elements(std::string_view(text), wanted, collector(whole, filtered));
      EXPECT_EQ(outcome(read, whole), want) << text;

      for (size_t cut = 1; cut <= text.size(); ++cut) {
        size_t at = 0;
        std::string piece;
        std::function<std::string_view()> next = [&]() -> std::string_view {
          if (at >= text.size()) return {};
          piece = text.substr(at, cut);  // a fresh buffer each time: no view outlives its piece
          at += cut;
          return piece;
        };
        std::vector<std::string> pieces;
        Status streamed = read_array_elements(next, wanted, collector(pieces, filtered));
        EXPECT_EQ(outcome(streamed, pieces), want) << text << " in pieces of " << cut;
      }
    }
  }
}

TEST(JsonList, StopsWhenTheElementSaysSoAndFromAStream) {
  std::istringstream input("[1,2,3,4]");
  size_t seen = 0;
  Status read = read_array_elements(input, {}, [&](Node&&, size_t) { return ++seen < 2; });
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "detenido");
  EXPECT_EQ(seen, 2u);

  std::istringstream again(R"([{"a":"x"},{"a":"y"}])");
  std::vector<std::string> names;
  ASSERT_TRUE(read_array_elements(again, kWanted, [&](Node&& node, size_t) {
                names.push_back(std::move(node.members.at(0).value.text));
                return true;
              }).ok());
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace lumora::json
