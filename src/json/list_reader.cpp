// The provider's JSON as Nodes: parse_node reads a whole reply into one tree (a shaped one only
// what its shape keeps), and read_array_elements a top-level array straight from the text's
// pieces, one element at a time.
// A list of 300,000 records goes through here, so the reader scans the bytes itself (nlohmann's
// lexer copies every byte into a token buffer) and builds each element in one Node whose member
// slots stay allocated from element to element. Both accept and refuse the same: strict JSON,
// well-formed UTF-8, members they skip validated too. Their numbers and strings are those of
// json/scalars.hpp, the grammar read_json shares.
#include <cmath>
#include <istream>
#include <limits>

#include "json/node.hpp"
#include "json/scalars.hpp"

namespace lumora::json {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kStreamBlockBytes = size_t{64} * 1024;
constexpr size_t kMaxDepth = kMaxJsonDepth;
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
constexpr Shape kNothingShape{Shape::Keep::Nothing};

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
  ListReader(const std::function<std::string_view()>& next_piece,
             const std::function<bool(Node&&, size_t)>& element, const Shape& shape,
             size_t text_limit, const ShapedLists& lists)
      : next_piece_(next_piece),
        element_(element),
        shape_(&shape),
        text_limit_(text_limit),
        lists_(&lists) {}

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
  // Past the string's limit the text is dropped (and marked) but still read to its end: out
  // never holds more than the limit and the few bytes of one escape or sequence.
  template <class Stop>
  void append_run(std::string& out, Stop stop) {
    const char* run = at_;
    while (at_ != end_ && !stop(static_cast<unsigned char>(*at_))) ++at_;
    const auto length = static_cast<size_t>(at_ - run);
    if (out.size() > string_limit_ || length > string_limit_ - out.size()) {
      string_over_ = true;
      out.clear();
      return;
    }
    out.append(run, length);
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
  // A kept text or whole value past the bound: inside an item handed on, the item is marked and
  // the reading goes on; anywhere else it fails.
  bool over_bound() {
    if (in_item_ > 0) {
      item_over_ = true;
      return true;
    }
    return fail("texto de mas de " + std::to_string(text_limit_) + " bytes en el byte " +
                std::to_string(position()));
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
    return read_value(&root_, 1, shape_) && at_the_end();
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

  // One value into node (none: validated and dropped) as shape keeps it (none: all of it);
  // depth counts the containers it is in, itself included when it is one.
  bool read_value(Node* node, size_t depth, const Shape* shape = nullptr) {
    const int c = skip_space();
    if (node && shape) {
      using Keep = Shape::Keep;
      const bool container = c == '{' || c == '[';
      const Node::Type type = c == '{' ? Node::Type::Object : Node::Type::Array;
      switch (shape->keep) {
        case Keep::Whole:
          return read_whole(*node, depth);
        case Keep::Nothing:
          reset(*node, Node::Type::Null);
          node = nullptr;
          break;
        case Keep::Record:
          break;
        case Keep::Scalar:
        case Keep::Items:
        case Keep::ItemLists: {
          // Of a container this shape does not read, only its type.
          const bool read = shape->keep == Keep::Items       ? c == '['
                            : shape->keep == Keep::ItemLists ? c == '{'
                                                             : false;
          if (container && !read) {
            reset(*node, type);
            node = nullptr;
          }
          break;
        }
      }
      if (!node || !container) shape = nullptr;
    }
    switch (c) {
      case '{':
      case '[':
        if (depth > kMaxDepth) return fail("JSON anidado a mas de 128 niveles");
        ++at_;
        return c == '{' ? read_object(node, depth, shape) : read_array(node, depth, shape);
      case '"':
        ++at_;
        if (!node) return read_string(scratch_, 0);
        reset(*node, Node::Type::String);
        if (!read_string(node->text, text_limit_)) return false;
        if (!string_over_) return true;
        node->text.clear();
        return over_bound();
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

  // The items after "[": of a record its fields by position and one value past them (which
  // makes it refused), of a list handed on one by one, of anything else all.
  bool read_array(Node* node, size_t depth, const Shape* shape) {
    if (node) reset(*node, Node::Type::Array);
    if (shape && shape->keep == Shape::Keep::Items) return read_items(depth, *shape->each, {});
    int c = skip_space();
    if (c == ']') {
      ++at_;
      return true;
    }
    for (size_t index = 0;; ++index) {
      Node* item = nullptr;
      const Shape* item_shape = nullptr;
      if (node && (!shape || index <= shape->fields.size())) {
        item = &node->items.emplace_back();
        if (shape)
          item_shape = index < shape->fields.size() ? field_shape(*shape, shape->fields[index])
                                                    : &kNothingShape;
      }
      if (!read_value(item, depth + 1, item_shape)) return false;
      if (node && past_whole()) {
        node->items.clear();
        node = nullptr;
      }
      c = skip_space();
      if (c != ',' && c != ']') return invalid();
      ++at_;
      if (c == ']') return true;
    }
  }

  // A list's items after its "[", each read by shape and handed on.
  bool read_items(size_t depth, const Shape& shape, std::string_view name) {
    if (in_item_ == 0 && lists_->list && !lists_->list(name)) return fail("detenido");
    int c = skip_space();
    if (c == ']') {
      ++at_;
      return true;
    }
    while (true) {
      Node item;
      if (in_item_++ == 0) item_over_ = false;
      const bool read = read_value(&item, depth + 1, &shape);
      if (--in_item_ == 0 && read && lists_->item && !lists_->item(std::move(item), !item_over_))
        return fail("detenido");
      if (!read) return false;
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

  // The members after "{": none kept, the lists of an ItemLists shape handed on, the named ones
  // of a record, or (no shape) all but those an element object does not want.
  bool read_object(Node* node, size_t depth, const Shape* shape) {
    if (!node) return read_members(0, [&](bool) { return read_value(nullptr, depth + 1); });
    reset(*node, Node::Type::Object);
    if (shape && shape->keep == Shape::Keep::ItemLists) {
      return read_members(text_limit_, [&](bool over) {
        if (over && !over_bound()) return false;
        if (skip_space() != '[') return read_value(nullptr, depth + 1);
        if (depth + 1 > kMaxDepth) return fail("JSON anidado a mas de 128 niveles");
        ++at_;
        return read_items(depth + 1, *shape->each, key_);
      });
    }
    size_t used = 0;
    bool keep = true;
    bool ok = true;
    if (shape) {
      uint64_t once = 0, twice = 0;  // the fields seen, by bit
      ok = read_members(text_limit_, [&](bool over) {
        const Shape* kept = over ? nullptr : named_field(*shape, once, twice);
        if (!kept) return read_value(nullptr, depth + 1);
        return read_value(&keep_member(*node, used), depth + 1, kept);
      });
    } else {
      // Members of an element object that the record does not name are read but not kept.
      const bool filter = depth == 2 && !wanted_.empty();
      ok = read_members(text_limit_, [&](bool) {
        Node* value = keep && (!filter || wanted(key_)) ? &keep_member(*node, used) : nullptr;
        if (!read_value(value, depth + 1)) return false;
        if (keep && past_whole()) keep = false;
        return true;
      });
    }
    node->members.resize(keep ? used : 0);
    return ok;
  }

  // The shape the member named key_ is kept with, or none: a field's own the first time, only
  // its presence the second (so the record refuses it), nothing after.
  const Shape* named_field(const Shape& shape, uint64_t& once, uint64_t& twice) const {
    for (size_t i = 0; i < shape.fields.size() && i < 64; ++i) {
      const FieldName& field = shape.fields[i];
      if (key_ != field.name && (field.alias.empty() || key_ != field.alias)) continue;
      const uint64_t bit = uint64_t{1} << i;
      if (twice & bit) return nullptr;
      if (once & bit) {
        twice |= bit;
        return &kNothingShape;
      }
      once |= bit;
      return field_shape(shape, field);
    }
    return nullptr;
  }

  static const Shape* field_shape(const Shape& record, const FieldName& field) {
    if (field.shape) return field.shape;
    return record.each ? record.each : &kWholeShape;
  }

  // The next member slot of node, named key_ (an object keeps its slots from element to element).
  Node& keep_member(Node& node, size_t& used) {
    if (used == node.members.size()) node.members.emplace_back();
    NodeMember& member = node.members[used++];
    member.name.assign(key_);
    return member.value;
  }

  // The members after "{": each name into key_ (over_key: it passed key_limit), then value
  // reads its value.
  template <class Value>
  bool read_members(size_t key_limit, Value value) {
    int c = skip_space();
    if (c == '}') {
      ++at_;
      return true;
    }
    while (true) {
      if (c != '"') return invalid();
      ++at_;
      if (!read_string(key_, key_limit)) return false;
      if (skip_space() != ':') return invalid();
      ++at_;
      if (!value(string_over_)) return false;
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

  // A value kept whole: a container whose text passes the bound is dropped as a text would be.
  // Past the bound nothing more of it is built.
  bool read_whole(Node& node, size_t depth) {
    const size_t start = position();
    const bool container = peek() == '{' || peek() == '[';
    whole_end_ = text_limit_ > kNoLimit - start ? kNoLimit : start + text_limit_;
    const bool ok = read_value(&node, depth);
    whole_end_ = kNoLimit;
    if (!ok || !container || position() - start <= text_limit_) return ok;
    reset(node, Node::Type::Null);
    node.members.clear();
    return over_bound();
  }
  bool past_whole() const { return whole_end_ != kNoLimit && position() > whole_end_; }

  // The rest of a string after its opening quote, unescaped into out; past limit bytes its text
  // is dropped and string_over_ set.
  bool read_string(std::string& out, size_t limit) {
    string_limit_ = limit;
    string_over_ = false;
    if (scan_string<Utf8Rule::Refuse>(*this, out) != ScanFault::None) return invalid();
    if (out.size() > limit) {
      string_over_ = true;
      out.clear();
    }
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
  // A shaped reading's: its shape, the bound of a kept text, and where its lists go.
  const Shape* shape_ = nullptr;
  size_t text_limit_ = kNoLimit;
  const ShapedLists* lists_ = nullptr;
  size_t string_limit_ = kNoLimit;  // of the string being read
  bool string_over_ = false;        // it passed string_limit_
  size_t whole_end_ = kNoLimit;     // where the value kept whole passes the bound
  size_t in_item_ = 0;              // items being read inside handed-on lists
  bool item_over_ = false;          // a text of the outermost item passed the bound
};

// The pieces of a text given whole: the text, then the end.
std::function<std::string_view()> one_piece(std::string_view text) {
  return [text, given = false]() mutable -> std::string_view {
    if (given) return {};
    given = true;
    return text;
  };
}

bool no_elements(Node&&, size_t) {
  return true;
}

}  // namespace

Result<Node> parse_node(std::string_view text) {
  const std::function<std::string_view()> next = one_piece(text);
  const std::function<bool(Node&&, size_t)> element = no_elements;
  return ListReader(next, {}, element).run_whole();
}

Result<Node> parse_node(std::string_view text, const Shape& shape, size_t text_limit,
                        const ShapedLists& lists) {
  const std::function<std::string_view()> next = one_piece(text);
  const std::function<bool(Node&&, size_t)> element = no_elements;
  return ListReader(next, element, shape, text_limit, lists).run_whole();
}

Status read_array_elements(const std::function<std::string_view()>& next_piece,
                           std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element) {
  return ListReader(next_piece, wanted, element).run();
}

Status read_array_elements(std::string_view text, std::span<const std::string_view> wanted,
                           const std::function<bool(Node&&, size_t)>& element) {
  return read_array_elements(one_piece(text), wanted, element);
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
