// The provider JSON reader: the whole-tree parse, the element-at-a-time list reader and the
// shaped reading, over the repaired text the body reader hands them.
#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/json.hpp"
#include "fuzz_check.hpp"
#include "json/body_text.hpp"
#include "json/node.hpp"
#include "xtream/request.hpp"

using namespace lumora;

namespace {

size_t depth_of(const json::Node& node) {
  size_t deepest = 0;
  for (const auto& item : node.items) deepest = std::max(deepest, depth_of(item));
  for (const auto& member : node.members) deepest = std::max(deepest, depth_of(member.value));
  return deepest + 1;
}

// A shape of every kind: a record of a scalar, a whole value, a list and lists by name.
constexpr std::array<json::FieldName, 2> kItemFields{{{"a"}, {"b", {}, &json::kWholeShape}}};
constexpr json::Shape kItemShape{json::Shape::Keep::Record, kItemFields, &json::kScalarShape};
constexpr json::Shape kListShape{json::Shape::Keep::Items, {}, &kItemShape};
constexpr json::Shape kListsShape{json::Shape::Keep::ItemLists, {}, &kItemShape};
constexpr std::array<json::FieldName, 4> kRootFields{
    {{"a"}, {"b", {}, &json::kWholeShape}, {"l", {}, &kListShape}, {"m", {}, &kListsShape}}};
constexpr json::Shape kRootShape{json::Shape::Keep::Record, kRootFields, &json::kScalarShape};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = json::body_text(fuzz::as_text(data, size));

  auto tree = json::parse_node(text);
  if (tree) {
    FUZZ_CHECK(depth_of(*tree) <= json::kMaxJsonDepth + 1);
    (void)to_json_text(json::to_json(*tree));
  }
  (void)xtream::check_xtream_auth(text);

  // Every element of a list, whole and with only the wanted members; the count agrees with the
  // tree's when both read.
  static constexpr std::array<std::string_view, 2> kWanted = {"stream_id", "name"};
  size_t count = 0;
  auto all =
      json::read_array_elements(std::string_view(text), {}, [&](json::Node&& node, size_t index) {
        FUZZ_CHECK(index == count);
        (void)to_json_text(json::to_json(node));
        ++count;
        return true;
      });
  if (all && tree) FUZZ_CHECK(tree->is_array() && tree->items.size() == count);
  if (tree && tree->is_array()) FUZZ_CHECK(all.ok());
  if (!tree) FUZZ_CHECK(!all.ok());  // the list reader refuses what the tree reader refuses
  size_t wanted_count = 0;
  std::istringstream input(text);
  auto some = json::read_array_elements(input, kWanted, [&](json::Node&& node, size_t) {
    for (const auto& member : node.members)
      FUZZ_CHECK(member.name == kWanted[0] || member.name == kWanted[1]);
    ++wanted_count;
    return wanted_count < 3;  // a reader that stops part way
  });
  (void)some;

  // Shaped, it accepts what the tree reader accepts when nothing is bound, and within a bound
  // only that; a kept text never passes the bound.
  const json::ShapedLists lists{[](std::string_view) { return true; },
                                [](json::Node&& node, bool) {
                                  (void)to_json_text(json::to_json(node));
                                  return true;
                                }};
  auto shaped = json::parse_node(text, kRootShape, SIZE_MAX, lists);
  FUZZ_CHECK(shaped.ok() == tree.ok());
  auto bounded = json::parse_node(text, kRootShape, 8, lists);
  if (bounded) {
    FUZZ_CHECK(tree.ok());
    for (const auto& member : bounded->members) FUZZ_CHECK(member.value.text.size() <= 8);
  }
  return 0;
}
