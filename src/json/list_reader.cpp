// The provider's JSON as Nodes: parse_node reads a whole reply into one tree, and
// read_array_elements a top-level array straight from the text's pieces, one element at a time.
// A list of 300,000 records goes through here, so the reader scans the bytes itself (nlohmann's
// lexer copies every byte into a token buffer) and builds each element in one Node whose member
// slots stay allocated from element to element. Both accept and refuse the same: strict JSON,
// well-formed UTF-8, members they skip validated too. Their numbers and strings are those of
// json/scalars.hpp, the grammar read_json shares.
#include <cmath>
#include <istream>

#include "json/node.hpp"
#include "json/scalars.hpp"

namespace lumora::json {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kStreamBlockBytes = size_t{64} * 1024;
constexpr size_t kMaxDepth = kMaxJsonDepth;

bool is_space(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Resets node to an empty value of type; an object keeps its member slots for reuse.
void reset(Node& node, Node::Type type) {
  node.type = type;
  node.boolean = false;
  node.integer = 0;
  node.unsigned_ = 0;
  node.number = 0;
  node.text.clear();
  if (!node.items.empty()) node.items.clear();
  if (type != Node::Type::Object && !node.members.empty()) node.members.clear();
}

class ListReader {
 public:
  ListReader(const std::function<std::string_view()>& next_piece,
             std::span<const std::string_view> wanted,
             const std::function<bool(Node&&, size_t)>& element)
      : next_piece_(next_piece), wanted_(wanted), element_(element) {}

  Status run() {
    if (!read_list()) return Err(fault_.empty() ? std::string("JSON no valido") : fault_);
    return Ok();
  }

  // The text as one value, whatever it is.
  Result<Node> run_whole() {
    if (!read_document()) return Err(fault_.empty() ? std::string("JSON no valido") : fault_);
    return std::move(root_);
  }

  // ---- Input, the cursor the scanners read ----

  // The next byte without taking it; -1 at the end of the text.
  int peek() {
    if (at_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(*at_);
  }
  int take() {
    int c = peek();
    if (c >= 0) ++at_;
    return c;
  }
  void skip() { ++at_; }
  template <class Stop>
  void append_run(std::string& out, Stop stop) {
    const char* run = at_;
    while (at_ != end_ && !stop(static_cast<unsigned char>(*at_))) ++at_;
    out.append(run, static_cast<size_t>(at_ - run));
  }

 private:
  bool refill() {
    if (ended_) return false;
    offset_ += static_cast<size_t>(end_ - begin_);
    const std::string_view piece = next_piece_();
    if (piece.empty()) {
      ended_ = true;
      begin_ = at_ = end_ = nullptr;
      return false;
    }
    begin_ = at_ = piece.data();
    end_ = piece.data() + piece.size();
    return true;
  }
  size_t position() const { return offset_ + static_cast<size_t>(at_ - begin_); }

  bool invalid() {
    if (fault_.empty()) fault_ = "JSON no valido en el byte " + std::to_string(position());
    return false;
  }
  bool fail(std::string text) {
    if (fault_.empty()) fault_ = std::move(text);
    return false;
  }

  // The next byte that is no JSON white space, not taken; -1 at the end.
  int skip_space() {
    while (true) {
      while (at_ != end_ && is_space(static_cast<unsigned char>(*at_))) ++at_;
      if (at_ != end_) return static_cast<unsigned char>(*at_);
      if (!refill()) return -1;
    }
  }

  bool expect(std::string_view word) {
    for (char c : word)
      if (take() != static_cast<unsigned char>(c)) return invalid();
    return true;
  }

  // ---- Values ----

  bool skip_byte_order_mark() {
    if (peek() == 0xEF) {
      for (char c : kByteOrderMark)
        if (take() != static_cast<unsigned char>(c)) return invalid();
    }
    return true;
  }

  // Only white space after the value. A NUL byte ends the text, as it does for the JSON
  // library the page's reader and the tests measure against.
  bool at_the_end() {
    const int rest = skip_space();
    if (rest > 0) return invalid();
    return true;
  }

  bool read_document() {
    if (!skip_byte_order_mark()) return false;
    if (skip_space() < 0) return invalid();
    return read_value(&root_, 1) && at_the_end();
  }

  // The list itself, its elements handed on as they end.
  bool read_list() {
    if (!skip_byte_order_mark()) return false;
    int c = skip_space();
    if (c < 0) return invalid();
    if (c != '[') {
      if (c == '{') return fail("se esperaba un array");
      if (!read_value(nullptr, 1)) return false;
      return fail("se esperaba un array");
    }
    ++at_;
    c = skip_space();
    if (c == ']') {
      ++at_;
    } else {
      for (size_t index = 0;; ++index) {
        if (!read_value(&root_, 2)) return false;
        if (!element_(std::move(root_), index)) return fail("detenido");
        c = skip_space();
        if (c == ',') {
          ++at_;
          continue;
        }
        if (c == ']') {
          ++at_;
          break;
        }
        return invalid();
      }
    }
    return at_the_end();
  }

  // One value into node (none: validated and dropped); depth counts the containers it is in,
  // itself included when it is one.
  bool read_value(Node* node, size_t depth) {
    const int c = skip_space();
    switch (c) {
      case '{':
      case '[':
        if (depth > kMaxDepth) return fail("JSON anidado a mas de 128 niveles");
        ++at_;
        return c == '{' ? read_object(node, depth) : read_array(node, depth);
      case '"':
        ++at_;
        if (!node) return read_string(scratch_);
        reset(*node, Node::Type::String);
        return read_string(node->text);
      case 't':
        if (!expect("true")) return false;
        if (node) {
          reset(*node, Node::Type::Boolean);
          node->boolean = true;
        }
        return true;
      case 'f':
        if (!expect("false")) return false;
        if (node) reset(*node, Node::Type::Boolean);
        return true;
      case 'n':
        if (!expect("null")) return false;
        if (node) reset(*node, Node::Type::Null);
        return true;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return read_number(node);
        return invalid();
    }
  }

  bool read_array(Node* node, size_t depth) {
    if (node) reset(*node, Node::Type::Array);
    int c = skip_space();
    if (c == ']') {
      ++at_;
      return true;
    }
    while (true) {
      Node* item = nullptr;
      if (node) item = &node->items.emplace_back();
      if (!read_value(item, depth + 1)) return false;
      c = skip_space();
      if (c != ',' && c != ']') return invalid();
      ++at_;
      if (c == ']') return true;
    }
  }

  bool wanted(std::string_view name) const {
    if (wanted_.empty()) return true;
    for (std::string_view one : wanted_)
      if (one == name) return true;
    return false;
  }

  bool read_object(Node* node, size_t depth) {
    if (node) reset(*node, Node::Type::Object);
    // Members of an element object that the record does not name are read but not kept.
    const bool filter = depth == 2 && !wanted_.empty();
    size_t used = 0;
    bool ok = read_members(node, depth, filter, used);
    if (node) node->members.resize(used);
    return ok;
  }

  bool read_members(Node* node, size_t depth, bool filter, size_t& used) {
    int c = skip_space();
    if (c == '}') {
      ++at_;
      return true;
    }
    while (true) {
      if (c != '"') return invalid();
      ++at_;
      if (!read_string(key_)) return false;
      if (skip_space() != ':') return invalid();
      ++at_;
      Node* value = nullptr;
      if (node && (!filter || wanted(key_))) {
        if (used == node->members.size()) node->members.emplace_back();
        NodeMember& member = node->members[used++];
        member.name.assign(key_);
        value = &member.value;
      }
      if (!read_value(value, depth + 1)) return false;
      c = skip_space();
      if (c == '}') {
        ++at_;
        return true;
      }
      if (c != ',') return invalid();
      ++at_;
      c = skip_space();
    }
  }

  // The rest of a string after its opening quote, unescaped into out.
  bool read_string(std::string& out) {
    if (scan_string<Utf8Rule::Refuse>(*this, out) != ScanFault::None) return invalid();
    return true;
  }

  // A number: an integer that fits reads as one (a negative one as Integer, any other as
  // Unsigned), anything else as a finite double.
  bool read_number(Node* node) {
    bool integral = false;
    if (scan_number(*this, number_, integral) != ScanFault::None) return invalid();
    const Number number = decode_number(number_, integral);
    if (number.kind == Number::Kind::Float && !std::isfinite(number.float_value)) return invalid();
    if (!node) return true;
    switch (number.kind) {
      case Number::Kind::Signed:
        if (number.signed_value < 0) {
          reset(*node, Node::Type::Integer);
          node->integer = number.signed_value;
        } else {
          reset(*node, Node::Type::Unsigned);
          node->unsigned_ = static_cast<uint64_t>(number.signed_value);
        }
        break;
      case Number::Kind::Unsigned:
        reset(*node, Node::Type::Unsigned);
        node->unsigned_ = number.unsigned_value;
        break;
      case Number::Kind::Float:
        reset(*node, Node::Type::Float);
        node->number = number.float_value;
        break;
    }
    return true;
  }

  const std::function<std::string_view()>& next_piece_;
  std::span<const std::string_view> wanted_;
  const std::function<bool(Node&&, size_t)>& element_;
  const char* begin_ = nullptr;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  size_t offset_ = 0;  // bytes of the pieces before the current one
  bool ended_ = false;
  Node root_;
  std::string key_;
  std::string scratch_;
  std::string number_;
  std::string fault_;
};

}  // namespace

Result<Node> parse_node(std::string_view text) {
  bool given = false;
  const std::function<std::string_view()> next = [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return text;
  };
  const std::function<bool(Node&&, size_t)> no_elements = [](Node&&, size_t) { return true; };
  return ListReader(next, {}, no_elements).run_whole();
}

Status read_array_elements(const std::function<std::string_view()>& next_piece,
                           std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element) {
  return ListReader(next_piece, wanted, element).run();
}

Status read_array_elements(std::string_view text, std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element) {
  bool given = false;
  std::function<std::string_view()> next = [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return text;
  };
  return read_array_elements(next, wanted, element);
}

Status read_array_elements(std::istream& input, std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element) {
  std::string block(kStreamBlockBytes, '\0');
  std::function<std::string_view()> next = [&]() -> std::string_view {
    input.read(block.data(), static_cast<std::streamsize>(block.size()));
    return std::string_view(block.data(), static_cast<size_t>(input.gcount()));
  };
  return read_array_elements(next, wanted, element);
}

}  // namespace lumora::json
