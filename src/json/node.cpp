// A Node's JSON value; the readers that build Nodes are in list_reader.cpp.
#include "json/node.hpp"

namespace lumora::json {

Node::Node() noexcept = default;

// Copies the tree and leaves node as it was; it recurses once per nesting level, so stack use
// follows the tree's depth.
Json to_json(const Node& node) {
  switch (node.type) {
    case Node::Type::Null:
      return Json(nullptr);
    case Node::Type::Boolean:
      return Json(node.boolean);
    case Node::Type::Integer:
      return Json(node.integer);
    case Node::Type::Unsigned:
      return Json(node.unsigned_);
    case Node::Type::Float:
      return Json(node.number);
    case Node::Type::String:
      return Json(node.text);
    case Node::Type::Array: {
      Json array = Json::array();
      for (const Node& item : node.items) array.push_back(to_json(item));
      return array;
    }
    case Node::Type::Object: {
      Json object = Json::object();
      // Assigning by name overwrites: members a=1, a=2 come out as the single member a=2, while
      // node.members still holds both.
      for (const auto& [name, value] : node.members) object[name] = to_json(value);
      return object;
    }
  }
  // Reached only when type holds none of the enumerators.
  return Json(nullptr);
}

}  // namespace lumora::json
