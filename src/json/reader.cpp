// A recursive-descent reader of JSON text into Json. Recursion is bounded by the depth limit; a
// part deeper than it is skipped by a loop that builds nothing.
#include "json/reader.hpp"

#include <cmath>
#include <cstdint>

#include "json/scalars.hpp"

namespace lumora::json {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

class Reader {
 public:
  Reader(std::string_view text, int max_depth, JsonRead& out)
      : text_(text), max_depth_(max_depth), out_(out) {}

  Status run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a byte order mark, as nlohmann skips
    skip_space();
    bool ok = value(out_.value, 0);
    if (ok) {
      skip_space();
      if (pos_ != text_.size()) ok = fail("text after the value");
    }
    if (!ok) return Err(error_);
    return Ok();
  }

 private:
  // One step of the path to the value being read: a key of an object, or an index of an array.
  struct Step {
    const std::string* key;
    size_t index;
  };

  bool fail(std::string_view what) {
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      ++pos_;
  }

  JsonPath path() const {
    JsonPath path;
    for (const Step& step : path_)
      path.push_back(step.key ? *step.key : std::to_string(step.index));
    return path;
  }

  // depth: the containers around the value. Reads the value at pos_ (no space before it).
  bool value(Json& into, int depth) {
    if (at_end()) return fail("end of text where a value belongs");
    switch (peek()) {
      case '{':
      case '[':
        if (depth >= max_depth_) {
          if (!out_.too_deep) out_.too_deep = path();
          member_cut_ = true;
          into = nullptr;
          return skip_container();
        }
        return peek() == '{' ? object(into, depth + 1) : array(into, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        into = std::move(text);
        return true;
      }
      case 't':
        return literal("true", Json(true), into);
      case 'f':
        return literal("false", Json(false), into);
      case 'n':
        return literal("null", Json(nullptr), into);
      default:
        if (peek() == '-' || is_digit(peek())) return number(into);
        return fail("not a value");
    }
  }

  bool object(Json& into, int depth) {
    ++pos_;
    into = Json::object();
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (at_end() || peek() != '"') return fail("no key where one belongs");
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (at_end() || peek() != ':') return fail("no colon after a key");
      ++pos_;
      skip_space();
      size_t start = pos_;
      member_cut_ = false;
      Json child;
      path_.push_back(Step{&key, 0});
      bool ok = value(child, depth);
      path_.pop_back();
      if (!ok) return false;
      if (depth == 1)
        out_.members.push_back(JsonMember{key, text_.substr(start, pos_ - start), member_cut_});
      into[std::move(key)] = std::move(child);  // the last of duplicate keys wins
      skip_space();
      if (at_end()) return fail("unterminated object");
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      if (peek() != ',') return fail("no comma between members");
      ++pos_;
      skip_space();
    }
  }

  bool array(Json& into, int depth) {
    ++pos_;
    into = Json::array();
    auto& items = into.get_ref<Json::array_t&>();
    skip_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      return true;
    }
    for (size_t index = 0;; ++index) {
      Json child;
      path_.push_back(Step{nullptr, index});
      bool ok = value(child, depth);
      path_.pop_back();
      if (!ok) return false;
      items.push_back(std::move(child));
      skip_space();
      if (at_end()) return fail("unterminated array");
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      if (peek() != ',') return fail("no comma between items");
      ++pos_;
      skip_space();
    }
  }

  // A string or number fault, worded.
  bool fail(ScanFault fault) {
    switch (fault) {
      case ScanFault::None:
        return true;
      case ScanFault::End:
        return fail("unterminated string");
      case ScanFault::Control:
        return fail("control character in a string");
      case ScanFault::Escape:
        return fail("unknown escape in a string");
      case ScanFault::Unicode:
        return fail("bad \\u escape in a string");
      case ScanFault::Utf8:
        return fail("invalid UTF-8 in a string");
      case ScanFault::Number:
        return fail("bad number");
    }
    return fail("not a value");
  }

  // Lone surrogates and invalid UTF-8 read as U+FFFD.
  bool string(std::string& into) {
    ++pos_;
    TextCursor cursor{text_, pos_};
    const ScanFault fault = scan_string<Utf8Rule::Repair>(cursor, into);
    pos_ = cursor.pos;
    return fault == ScanFault::None || fail(fault);
  }

  bool number(Json& into) {
    TextCursor cursor{text_, pos_};
    bool integral = false;
    const ScanFault fault = scan_number(cursor, lexeme_, integral);
    pos_ = cursor.pos;
    if (fault != ScanFault::None) return fail(fault);
    // Integers as nlohmann keeps them: negative ones signed, others unsigned, and either as a
    // floating-point number when out of 64-bit range.
    const Number number = decode_number(lexeme_, integral);
    switch (number.kind) {
      case Number::Kind::Signed:
        into = number.signed_value;
        return true;
      case Number::Kind::Unsigned:
        into = number.unsigned_value;
        return true;
      case Number::Kind::Float:
        break;
    }
    if (!std::isfinite(number.float_value)) {
      if (!out_.unreadable_number) out_.unreadable_number = path();
      into = nullptr;
      return true;
    }
    into = number.float_value;
    return true;
  }

  bool literal(std::string_view word, Json value, Json& into) {
    if (text_.substr(pos_, word.size()) != word) return fail("not a value");
    pos_ += word.size();
    into = std::move(value);
    return true;
  }

  // A container too deep to build: its text is passed over, brackets matched and strings
  // skipped, without building anything or recursing.
  bool skip_container() {
    std::string closers;
    while (!at_end()) {
      char c = peek();
      if (c == '"') {
        ++pos_;
        while (!at_end() && peek() != '"') pos_ += peek() == '\\' ? 2 : 1;
        if (at_end()) return fail("unterminated string");
      } else if (c == '[') {
        closers += ']';
      } else if (c == '{') {
        closers += '}';
      } else if (c == ']' || c == '}') {
        if (closers.empty() || closers.back() != c) return fail("mismatched bracket");
        closers.pop_back();
        if (closers.empty()) {
          ++pos_;
          return true;
        }
      }
      ++pos_;
    }
    return fail("unterminated container");
  }

  std::string_view text_;
  size_t pos_ = 0;
  int max_depth_;
  JsonRead& out_;
  std::vector<Step> path_;
  bool member_cut_ = false;  // a cut inside the root member being read
  std::string lexeme_;       // of the number being read
  std::string error_;
};

}  // namespace

const JsonMember* JsonRead::member(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

Result<JsonRead> read_json(std::string_view text, int max_depth) {
  JsonRead read;
  Reader reader(text, max_depth, read);
  if (Status status = reader.run(); !status) return std::move(status).take_error();
  return read;
}

std::string too_deep_error(int max_depth) {
  return "JSON nested deeper than " + std::to_string(max_depth) + " levels";
}

}  // namespace lumora::json
