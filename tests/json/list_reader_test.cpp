// The list reader against the whole-tree reader as the reference: over a table of texts, fed
// whole and in pieces cut at every size, it accepts what parse_node accepts, refuses what it
// refuses, and hands on the same elements (with the wanted members only, when named); the tree
// reader against the JSON library; and the shaped reading: what it keeps, hands on and bounds.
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

// A tree as read, duplicates and their order kept.
std::string tree_text(const Node& node) {
  std::string out;
  switch (node.type) {
    case Node::Type::Object:
      out = "{";
      for (const NodeMember& member : node.members)
        out += (out.size() > 1 ? "," : "") + member.name + ":" + tree_text(member.value);
      return out + "}";
    case Node::Type::Array:
      out = "[";
      for (const Node& item : node.items) out += (out.size() > 1 ? "," : "") + tree_text(item);
      return out + "]";
    default:
      return to_json_text(to_json(node)).str();
  }
}

constexpr std::array<FieldName, 2> kItemFields{{{"a", {}, &kScalarShape}, {"b"}}};
constexpr Shape kItemShape{Shape::Keep::Record, kItemFields};
constexpr Shape kListShape{Shape::Keep::Items, {}, &kItemShape};
constexpr Shape kListsShape{Shape::Keep::ItemLists, {}, &kItemShape};
constexpr std::array<FieldName, 3> kRootFields{
    {{"a", "alias", &kScalarShape}, {"l", {}, &kListShape}, {"m", {}, &kListsShape}}};
constexpr Shape kRootShape{Shape::Keep::Record, kRootFields};

// The root shape's reading of text with every kept text bound to limit bytes: the tree as kept,
// then each list and item handed on ("<name>" and the item, "!" before one over the bound), or
// the fault.
std::string shaped(const std::string& text, size_t limit = 8) {
  std::string handed;
  ShapedLists lists{[&](std::string_view name) {
                      handed += " <" + std::string(name) + ">";
                      return true;
                    },
                    [&](Node&& item, bool within) {
                      handed += std::string(" ") + (within ? "" : "!") + tree_text(item);
                      return true;
                    }};
  auto tree = parse_node(text, kRootShape, limit, lists);
  if (!tree) return "fault: " + tree.error();
  return tree_text(*tree) + handed;
}

TEST(JsonShaped, KeepsWhatItsShapeNamesAndHandsOnItsLists) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Named members by their shapes, others passed over whatever they hold.
      {R"({"z":{"deep":[1,2,"long text here"]},"b":[1,{"b":2}],"a":"x"})", R"({a:"x"})"},
      {R"({"a":{"k":1},"b":1})", "{a:{}}"},
      // A name given twice: both, the second only as there; a third not at all.
      {R"({"a":1,"a":"y","a":3})", "{a:1,a:null}"},
      {R"({"alias":[1],"a":"y"})", "{alias:[],a:null}"},
      // The array form: the fields by position and one value past them.
      {R"([1,[{"a":2}],{"1":[]},4,5])", "[1,[],{},null] <> {a:2} <1>"},
      // A list: each item by its shape, handed on and not kept.
      {R"({"l":[{"a":"x","b":[1,"t"],"c":9},7,{"b":{"a":1}}]})",
       R"({l:[]} <> {a:"x",b:[1,"t"]} 7 {b:{a:1}})"},
      {R"({"l":{"x":[1]},"m":[[{"a":1}]]})", "{l:{},m:[]}"},
      // Lists under their names; a member that is no array is passed over.
      {R"({"m":{"1":[{"a":"p"},{"a":"q"}],"2":"x","3":[],"1":[3]}})",
       R"({m:{}} <1> {a:"p"} {a:"q"} <3> <1> 3)"},
      // The bound: texts once their escapes are read, a container kept whole by its text.
      {R"({"a":"12345678"})", R"({a:"12345678"})"},
      {R"({"a":"1234\u00e9\u00e9"})", "{a:\"1234\xC3\xA9\xC3\xA9\"}"},
      {R"({"a":"123456789"})", "fault: texto de mas de 8 bytes en el byte 16"},
      {R"({"l":[{"b":[1,2,3]}]})", "{l:[]} <> {b:[1,2,3]}"},
      {R"({"l":[{"b":[1,2,3,4]}]})", "{l:[]} <> !{b:null}"},
      {R"({"l":[{"b":"123456789"},{"a":"1"}]})", R"({l:[]} <> !{b:""} {a:"1"})"},
      {R"({"m":{"123456789":[]}})", "fault: texto de mas de 8 bytes en el byte 18"},
      // Names and texts that are not kept are not bound.
      {R"({"123456789":1,"z":"123456789","l":[{"c":"123456789"}]})", "{l:[]} <> {}"},
      // Refused as the tree reader refuses, in what is passed over too.
      {R"({"z":[1,]})", "fault: JSON no valido en el byte 8"},
      {"{\"z\":\"\xC3\"}", "fault: JSON no valido en el byte 7"},
      {R"({"a":1} x)", "fault: JSON no valido en el byte 8"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(shaped(text), want) << text;
}

// Within the bound a shaped reading accepts and refuses what the tree reader does, whatever it
// keeps.
TEST(JsonShaped, AcceptsWhatTheTreeReaderAccepts) {
  for (std::string text : kTexts) {
    for (const std::string& wrapped : {text, "{\"l\":" + text + ",\"z\":" + text + "}"}) {
      const bool tree = parse_node(wrapped).ok();
      EXPECT_EQ(shaped(wrapped, 1024).starts_with("fault"), !tree) << wrapped;
    }
  }
}

TEST(JsonShaped, StopsWhenAListSaysSo) {
  size_t seen = 0;
  ShapedLists lists{{}, [&](Node&&, bool) { return ++seen < 2; }};
  auto tree = parse_node(R"({"l":[1,2,3]})", kRootShape, 8, lists);
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ(tree.error(), "detenido");
  EXPECT_EQ(seen, 2u);
}

}  // namespace
}  // namespace lumora::json
