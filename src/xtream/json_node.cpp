// The SAX handler behind parse_node and read_array_elements.
#include "xtream/json_node.hpp"

#include <algorithm>
#include <sstream>

namespace lumora::xtream {
namespace {

using nlohmann::json;

// Builds nodes from SAX events: one whole document, or (list mode) each element of a top-level
// array in turn.
class NodeSax {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  NodeSax(bool list_mode, std::span<const std::string_view> wanted,
          const std::function<bool(Node&&, size_t)>* element)
      : list_mode_(list_mode), wanted_(wanted), element_(element) {}

  bool null() { return scalar(Node{}); }
  bool boolean(bool value) {
    Node node;
    node.type = Node::Type::Boolean;
    node.boolean = value;
    return scalar(std::move(node));
  }
  // Zero and above become Unsigned, so an Integer node built here is negative: 5 is stored as
  // Unsigned 5, -5 as Integer -5.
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
    // Tested before the move, so a text that is to be dropped builds no node.
    if (skipping()) return skip_scalar();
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
    // Inside a skipped container the depth count alone ends the skip, so its keys must leave
    // skip_next_ and key_ untouched.
    if (skip_depth_ > 0) return true;
    // Members of an element object that the record does not name are skipped unread.
    if (list_mode_ && stack_.size() == 1 && !wanted_.empty() &&
        std::find(wanted_.begin(), wanted_.end(), std::string_view(name)) == wanted_.end()) {
      // Used up by the very next value: a scalar clears it in skip_scalar, a container turns it
      // into skip_depth_ in open. Only the element's own keys are filtered; whatever lies inside a
      // wanted member is kept.
      skip_next_ = true;
      return true;
    }
    // Held until place files the member's value under it.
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
  bool saw_list() const { return list_open_ || list_closed_; }

 private:
  bool skipping() const { return skip_depth_ > 0 || skip_next_; }
  bool skip_scalar() {
    skip_next_ = false;
    return true;
  }
  bool fail(std::string text) {
    // The first reason stays. Returning false makes sax_parse stop and return false, and the
    // caller then reports fault_.
    if (fault_.empty()) fault_ = std::move(text);
    return false;
  }

  bool scalar(Node&& node) {
    if (skipping()) return skip_scalar();
    if (list_mode_ && !list_open_)
      return fail(list_closed_ ? "JSON no valido" : "se esperaba un array");
    place(std::move(node));
    // With nothing open, the scalar is a whole value itself: the list [7,8] hands on 7 with index
    // 0, then 8 with index 1.
    if (stack_.empty()) return finish_element();
    return true;
  }

  bool open(Node::Type type) {
    // Counted before the skip test, so skipped containers and the outer list use up levels too.
    if (++depth_ > kMaxJsonDepth) return fail("JSON anidado a mas de 128 niveles");
    if (skip_depth_ > 0 || skip_next_) {
      // The pending skip becomes a depth. For an unwanted member [[1]] skip_depth_ goes 1, 2, 1,
      // 0, and the key after it is read normally.
      skip_next_ = false;
      ++skip_depth_;
      return true;
    }
    if (list_mode_ && !list_open_) {
      if (type != Node::Type::Array || list_closed_) return fail("se esperaba un array");
      // The outer array gets no node and no stack entry, so inside the list an empty stack_ means
      // that no element is open.
      list_open_ = true;
      return true;
    }
    Node node;
    node.type = type;
    // The pointer leads into the parent's items or members. It stays valid while stacked, because
    // the parent takes its next child, which may move the earlier ones, only after this one is
    // popped.
    stack_.push_back(place(std::move(node)));
    return true;
  }

  bool close() {
    --depth_;
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    // Reached in list mode only: for a single document open has pushed an entry for each container
    // that is not skipped.
    if (stack_.empty()) {
      // The end of the list itself.
      list_open_ = false;
      list_closed_ = true;
      return true;
    }
    stack_.pop_back();
    if (stack_.empty()) return finish_element();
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
    // A repeated name is not merged here; both members are kept, in the order of the text.
    parent->members.push_back(NodeMember{std::move(key_), std::move(node)});
    return &parent->members.back().value;
  }

  // A whole value is built at the root: hand a list element on.
  bool finish_element() {
    // For a single document the value stays in root_ for parse_node to take. This test must come
    // first, as element_ is null then.
    if (!list_mode_) return true;
    // A callback that returns false ends the parse, and the caller gets the error "detenido". The
    // index counts every element from 0, whatever the callback does with it.
    if (!(*element_)(std::move(root_), index_++)) return fail("detenido");
    root_ = Node{};
    return true;
  }

  bool list_mode_;
  // A view only: the names must outlive the parse.
  std::span<const std::string_view> wanted_;
  const std::function<bool(Node&&, size_t)>* element_;
  Node root_;
  std::vector<Node*> stack_;
  std::string key_;
  size_t depth_ = 0;
  size_t skip_depth_ = 0;
  bool skip_next_ = false;
  bool list_open_ = false;
  bool list_closed_ = false;
  size_t index_ = 0;
  std::string fault_;
};

template <class Input>
Status run_list(Input&& input, std::span<const std::string_view> wanted,
                const std::function<bool(Node&&, size_t)>& element) {
  NodeSax sax(true, wanted, &element);
  // The final true asks for strict parsing: anything but white space after the closing bracket is
  // an error, even though the elements have already been handed on by then.
  bool ok = json::sax_parse(std::forward<Input>(input), &sax, json::input_format_t::json, true);
  if (!ok || !sax.fault().empty())
    return Err(sax.fault().empty() ? std::string("JSON no valido") : sax.fault());
  if (!sax.saw_list()) return Err("se esperaba un array");
  return Ok();
}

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
      // Assignment lets the last of several equal names win: members a=1, a=2 give {"a":2}.
      for (const auto& [name, value] : node.members) object[name] = to_json(value);
      return object;
    }
  }
  return Json(nullptr);
}

Result<Node> parse_node(std::string_view text) {
  NodeSax sax(false, {}, nullptr);
  bool ok = json::sax_parse(text, &sax, json::input_format_t::json, true);
  if (!ok || !sax.fault().empty())
    return Err(sax.fault().empty() ? std::string("JSON no valido") : sax.fault());
  // root() returns a reference, so without the move the whole tree would be copied.
  return std::move(sax.root());
}

Status read_array_elements(std::istream& input, std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element) {
  return run_list(input, wanted, element);
}

Status read_array_elements(std::string_view text, std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element) {
  return run_list(text, wanted, element);
}

}  // namespace lumora::xtream
