// JSON as a record reader sees it: a small tree that keeps an object's members in order with
// their duplicates (a record rule may refuse a member given twice, which a JSON library's map
// forgets): a whole reply read at once, a long list element by element, by one reader of the
// grammar in json/scalars.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "json/scalars.hpp"

namespace lumora::json {

struct NodeMember;

struct Node {
  // Defined out of line: a pair holding a Node is complete only once Node's members are, and
  // clang instantiates the pair while it checks an inline default constructor.
  Node() noexcept;

  enum class Type : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  int64_t integer = 0;              // Integer: a negative integer
  uint64_t unsigned_ = 0;           // Unsigned: a non-negative integer
  double number = 0;                // Float: any other number
  std::string text;                 // String
  std::vector<Node> items;          // Array
  std::vector<NodeMember> members;  // Object, in order, duplicates kept

  bool is_string() const { return type == Type::String; }
  bool is_null() const { return type == Type::Null; }
  bool is_array() const { return type == Type::Array; }
  bool is_object() const { return type == Type::Object; }
};

// A member of an object: a pair of a name and a Node would hold Node before it is complete.
struct NodeMember {
  std::string name;
  Node value;
};

// The JSON value of node (a later duplicate member wins).
Json to_json(const Node& node);

// Any thread. text as exactly one JSON value with only JSON white space around it (nesting up
// to kMaxJsonDepth), or the
// description of the fault (where it is, never what the text holds).
Result<Node> parse_node(std::string_view text);

struct Shape;

// A member of a record: its name, rarely a second name that fills the same member, and the shape
// its value is read with (none: whole).
struct FieldName {
  std::string_view name;
  std::string_view alias = {};
  const Shape* shape = nullptr;
};

// How much of a value a shaped reading keeps: a reply of millions of entries or a text of
// hundreds of MiB is read without building what its reader would pass over. What is not kept is
// still read, so the text is accepted or refused exactly as parse_node does.
struct Shape {
  enum class Keep : uint8_t {
    Nothing,    // only that it is there (as null)
    Scalar,     // a string or number; of a container only its type
    Whole,      // all of it, a container's JSON text bound as a text is
    Record,     // of an object its named members (a name given twice: both, more not), of an
                // array one value past the fields; each by its field's shape, else by `each`
    Items,      // an array's items handed on one at a time (each by `each`), none kept
    ItemLists,  // an object's array members, each a list handed on as Items; none kept
  };
  Keep keep = Keep::Whole;
  std::span<const FieldName> fields = {};  // Record
  const Shape* each = nullptr;  // Items, ItemLists: each item's; Record: its fields' (none: whole)
};

inline constexpr Shape kScalarShape{Shape::Keep::Scalar};
inline constexpr Shape kWholeShape{Shape::Keep::Whole};

// What a shaped reading hands on: list(name) as a list of Items begins (name: the member it
// stands under in an ItemLists object, else empty), then item(node, within) for each of its
// items, within false when a text of it passed the bound (and was dropped). false from either
// stops the reading; the caller keeps its own reason.
struct ShapedLists {
  std::function<bool(std::string_view name)> list;
  std::function<bool(Node&& item, bool within)> item;
};

// Any thread. text read as parse_node reads it, keeping only what shape says. A kept text (or
// member name) of more than text_limit bytes, once its escapes are read, or a container kept
// whole whose JSON text passes text_limit, fails the reading ("texto de mas de <n> bytes"),
// except inside an item handed on, which comes with within false.
Result<Node> parse_node(std::string_view text, const Shape& shape, size_t text_limit,
                        const ShapedLists& lists = {});

// Any thread. Reads a top-level JSON array one element at a time, so a large list is never
// held as a whole tree; the text is accepted or refused as parse_node would. element is called
// with each element and its index; false stops the reading (the caller keeps its own reason).
// Members of an element object whose names are not in wanted are checked but not kept (an
// empty wanted keeps all). The description of the fault, or "se esperaba un array" when the
// value is no array; "detenido" when element stopped it. next_piece hands out the text piece by
// piece (each view valid until the next call), an empty view at its end.
Status read_array_elements(const std::function<std::string_view()>& next_piece,
                           std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element);
Status read_array_elements(std::istream& input, std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element);
Status read_array_elements(std::string_view text, std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element);

}  // namespace lumora::json
