// The SAX handler behind parse_node.
#include "json/node.hpp"

#include <algorithm>

namespace lumora::json {
namespace {

using Nlohmann = nlohmann::json;
constexpr size_t kMaxDepth = kMaxJsonDepth;

// Builds the tree of one whole document from SAX events.
class NodeSax {
 public:
  using number_integer_t = Nlohmann::number_integer_t;
  using number_unsigned_t = Nlohmann::number_unsigned_t;
  using number_float_t = Nlohmann::number_float_t;
  using string_t = Nlohmann::string_t;
  using binary_t = Nlohmann::binary_t;

  bool null() { return scalar(Node{}); }
  bool boolean(bool value) {
    Node node;
    node.type = Node::Type::Boolean;
    node.boolean = value;
    return scalar(std::move(node));
  }
  bool number_integer(number_integer_t value) {
    Node node;
    if (value >= 0) {
      node.type = Node::Type::Unsigned;
      node.unsigned_ = static_cast<uint64_t>(value);
    } else {
      node.type = Node::Type::Integer;
      node.integer = value;
    }
    return scalar(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) {
    Node node;
    node.type = Node::Type::Unsigned;
    node.unsigned_ = value;
    return scalar(std::move(node));
  }
  bool number_float(number_float_t value, const string_t&) {
    Node node;
    node.type = Node::Type::Float;
    node.number = value;
    return scalar(std::move(node));
  }
  bool string(string_t& value) {
    Node node;
    node.type = Node::Type::String;
    node.text = std::move(value);
    return scalar(std::move(node));
  }
  bool binary(binary_t&) { return fail("JSON no valido"); }

  bool start_object(std::size_t) { return open(Node::Type::Object); }
  bool start_array(std::size_t) { return open(Node::Type::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    // Only the position: the token nlohmann quotes is part of the body.
    if (fault_.empty()) fault_ = "JSON no valido en el byte " + std::to_string(position);
    return false;
  }

  Node& root() { return root_; }
  const std::string& fault() const { return fault_; }

 private:
  bool fail(std::string text) {
    if (fault_.empty()) fault_ = std::move(text);
    return false;
  }

  bool scalar(Node&& node) {
    place(std::move(node));
    return true;
  }

  bool open(Node::Type type) {
    if (++depth_ > kMaxDepth) return fail("JSON anidado a mas de 128 niveles");
    Node node;
    node.type = type;
    stack_.push_back(place(std::move(node)));
    return true;
  }

  bool close() {
    --depth_;
    stack_.pop_back();
    return true;
  }

  // Where a new value goes: the root, the open array, or the open object under the last key.
  Node* place(Node&& node) {
    if (stack_.empty()) {
      root_ = std::move(node);
      return &root_;
    }
    Node* parent = stack_.back();
    if (parent->type == Node::Type::Array) {
      parent->items.push_back(std::move(node));
      return &parent->items.back();
    }
    parent->members.push_back(NodeMember{std::move(key_), std::move(node)});
    return &parent->members.back().value;
  }

  Node root_;
  std::vector<Node*> stack_;
  std::string key_;
  size_t depth_ = 0;
  std::string fault_;
};

}  // namespace

Node::Node() noexcept = default;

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
      for (const auto& [name, value] : node.members) object[name] = to_json(value);
      return object;
    }
  }
  return Json(nullptr);
}

Result<Node> parse_node(std::string_view text) {
  NodeSax sax;
  bool ok = Nlohmann::sax_parse(text, &sax, Nlohmann::input_format_t::json, true);
  if (!ok || !sax.fault().empty())
    return Err(sax.fault().empty() ? std::string("JSON no valido") : sax.fault());
  return std::move(sax.root());
}

}  // namespace lumora::json
