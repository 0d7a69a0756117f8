// read_array_elements: a top-level JSON array read straight from the text's pieces, one element
// at a time. A list of 300,000 records goes through here, so the reader scans the bytes itself
// (nlohmann's lexer copies every byte into a token buffer) and builds each element in one Node
// whose member slots stay allocated from element to element. It accepts and refuses what the
// whole-tree reader does: strict JSON, well-formed UTF-8, members it skips validated too.
#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <istream>

#include "common/utf8.hpp"
#include "xtream/json_node.hpp"

namespace lumora::xtream {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kStreamBlockBytes = size_t{64} * 1024;

bool is_space(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// A byte that ends the plain run of a string: its quote, an escape, a control character or the
// start of a multi-byte sequence.
bool ends_plain_run(unsigned char c) {
  return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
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

// A number text the exact readers refused for its range, read as strtod reads it ("C" locale).
double read_wide_float(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(text.c_str(), nullptr, c_locale);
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

 private:
  // ---- Input ----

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

  // The list itself, its elements handed on as they end.
  bool read_list() {
    if (peek() == 0xEF) {
      for (char c : kByteOrderMark)
        if (take() != static_cast<unsigned char>(c)) return invalid();
    }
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
    // A NUL byte ends the text, as it does for the whole-tree reader.
    const int rest = skip_space();
    if (rest > 0) return invalid();
    return true;
  }

  // One value into node (none: validated and dropped); depth counts the containers it is in,
  // itself included when it is one.
  bool read_value(Node* node, size_t depth) {
    const int c = skip_space();
    switch (c) {
      case '{':
      case '[':
        if (depth > kMaxJsonDepth) return fail("JSON anidado a mas de 128 niveles");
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
    out.clear();
    while (true) {
      const char* run = at_;
      while (at_ != end_ && !ends_plain_run(static_cast<unsigned char>(*at_))) ++at_;
      out.append(run, static_cast<size_t>(at_ - run));
      const int c = peek();
      if (c < 0) return invalid();
      if (!ends_plain_run(static_cast<unsigned char>(c)))
        continue;  // the run goes on in a new piece
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (!read_escape(out)) return false;
      } else if (c < 0x20) {
        return invalid();
      } else if (!read_sequence(out)) {
        return false;
      }
    }
  }

  // A multi-byte UTF-8 sequence, well formed (no overlong form, no surrogate, at most U+10FFFF).
  bool read_sequence(std::string& out) {
    const int lead = take();
    const common::SequenceLead rule = common::sequence_lead(static_cast<unsigned char>(lead));
    if (rule.continuation == 0) {
      --at_;
      return invalid();
    }
    int low = rule.low, high = rule.high;
    out.push_back(static_cast<char>(lead));
    for (int i = 0; i < rule.continuation; ++i) {
      const int c = peek();
      if (c < low || c > high) return invalid();
      ++at_;
      out.push_back(static_cast<char>(c));
      low = 0x80;
      high = 0xBF;
    }
    return true;
  }

  bool read_hex4(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = peek();
      uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<uint32_t>(c - 'A' + 10);
      else
        return invalid();
      ++at_;
      value = value * 16 + digit;
    }
    return true;
  }

  bool read_escape(std::string& out) {
    const int c = take();
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out.push_back(static_cast<char>(c));
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        break;
      default:
        return invalid();
    }
    uint32_t code;
    if (!read_hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return invalid();
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate only with the low one right after it.
      uint32_t low;
      if (take() != '\\' || take() != 'u' || !read_hex4(low)) return invalid();
      if (low < 0xDC00 || low > 0xDFFF) return invalid();
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return true;
  }

  bool take_digits() {
    bool any = false;
    for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
      number_.push_back(static_cast<char>(c));
      ++at_;
      any = true;
    }
    return any;
  }

  // A number by JSON's grammar: an integer that fits reads as one (a negative one as Integer,
  // any other as Unsigned), anything else as a finite double.
  bool read_number(Node* node) {
    number_.clear();
    if (peek() == '-') {
      number_.push_back('-');
      ++at_;
    }
    const int first = peek();
    if (first == '0') {
      number_.push_back('0');
      ++at_;
    } else if (!take_digits()) {
      return invalid();
    }
    bool integral = true;
    if (peek() == '.') {
      integral = false;
      number_.push_back('.');
      ++at_;
      if (!take_digits()) return invalid();
    }
    const int e = peek();
    if (e == 'e' || e == 'E') {
      integral = false;
      number_.push_back('e');
      ++at_;
      const int sign = peek();
      if (sign == '+' || sign == '-') {
        number_.push_back(static_cast<char>(sign));
        ++at_;
      }
      if (!take_digits()) return invalid();
    }
    const char* begin = number_.data();
    const char* end = begin + number_.size();
    if (integral) {
      if (number_[0] == '-') {
        int64_t value = 0;
        auto [ptr, error] = std::from_chars(begin, end, value);
        if (error == std::errc() && ptr == end) {
          if (node) {
            reset(*node, value < 0 ? Node::Type::Integer : Node::Type::Unsigned);
            if (value < 0)
              node->integer = value;
            else
              node->unsigned_ = static_cast<uint64_t>(value);
          }
          return true;
        }
      } else {
        uint64_t value = 0;
        auto [ptr, error] = std::from_chars(begin, end, value);
        if (error == std::errc() && ptr == end) {
          if (node) {
            reset(*node, Node::Type::Unsigned);
            node->unsigned_ = value;
          }
          return true;
        }
      }
    }
    double value = 0;
    auto [ptr, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range)
      value = read_wide_float(number_);
    else if (error != std::errc() || ptr != end)
      return invalid();
    if (!std::isfinite(value)) return invalid();
    if (node) {
      reset(*node, Node::Type::Float);
      node->number = value;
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

}  // namespace lumora::xtream
