// A recursive-descent reader of JSON text into Json. Recursion is bounded by the depth limit; a
// part deeper than it is skipped by a loop that builds nothing.
#include "common/json_reader.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/utf8.hpp"

namespace lumora {
namespace {

// Turns JSON text into a Json tree in one forward pass over a shared position, pos_, and notes in
// the JsonRead what was cut or could not be kept. value() picks a reader by the next byte;
// object() and array() call it back for their children while path_ records the way down. A reader
// that succeeds leaves pos_ just past what it read, and its caller deals with the space after it.
// A syntax error travels up to run() as false, whereas a container past the depth limit or a
// number too large for a double becomes null and reading goes on.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Numbers read as in the "C" locale whatever the process's locale is, as nlohmann reads them.
locale_t c_locale() {
  // Made once, on first use, and kept for the life of the process. newlocale may fail and give
  // null, which number() checks for.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

// Takes a code point that is not a surrogate; unicode_escape() sorts those out first. For example
// 0xE9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
    // Null for an array step, which is how path() tells the two kinds apart. It points at the key
    // local to object(), so the step must be popped before that key is moved or destroyed.
    const std::string* key;
    size_t index;
  };

  bool fail(std::string_view what) {
    // The first failure wins: a later call keeps the text and the byte position already recorded.
    // An empty error_ therefore means that nothing has failed yet.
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
    // Built only when a cut or an unreadable number has to be reported, so ordinary reading pays
    // for no more than pushing and popping steps.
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
        // The root has depth 0, so max_depth_ nested containers are built and the next one is cut.
        // With a limit of 2, [[[1]]] reads as [[null]]: the third bracket arrives with depth 2.
        // Only the first cut's path is kept, and a cut is no failure unless the skipped text is
        // unbalanced.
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
      // Taken after the space is skipped, so the slice recorded for a root member runs from the
      // first byte of its value to the last, without the space around it.
      size_t start = pos_;
      member_cut_ = false;
      Json child;
      path_.push_back(Step{&key, 0});
      bool ok = value(child, depth);
      path_.pop_back();
      if (!ok) return false;
      // run() starts at depth 0 and value() adds one, so depth 1 is the root object itself. When
      // the root is an array, the objects inside it start at 2 and no members are recorded. The
      // key is copied here because the next statement moves it.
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
      // The loop goes straight back to wanting a quote, so a comma before the closing brace, as in
      // {"a":1,}, fails with "no key where one belongs".
      ++pos_;
      skip_space();
    }
  }

  bool array(Json& into, int depth) {
    ++pos_;
    into = Json::array();
    // The reference stays good through the loop because children are read into their own Json and
    // into is not assigned again.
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
      // A value must follow the comma: in [1,] value() meets the bracket and fails with "not a
      // value".
      ++pos_;
      skip_space();
    }
  }

  // Four hex digits at pos_ as a number, or -1.
  int32_t hex4() const {
    // Checked before the digits are touched, so an escape cut off by the end of the text gives -1.
    // pos_ is left alone; the caller moves it once it accepts the digits.
    if (pos_ + 4 > text_.size()) return -1;
    int32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
      int digit = hex_value(text_[pos_ + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  bool string(std::string& into) {
    ++pos_;
    bool raw_non_ascii = false;
    for (;;) {
      // Plain bytes are gathered into a run and appended in one go; the run ends at a quote, a
      // backslash, a control byte or the end of the text.
      size_t run = pos_;
      while (run < text_.size()) {
        auto byte = static_cast<unsigned char>(text_[run]);
        if (byte == '"' || byte == '\\' || byte < 0x20) break;
        // Remembers whether the text held a raw byte above ASCII, so that a string without one
        // skips the UTF-8 check at the end.
        raw_non_ascii |= byte >= 0x80;
        ++run;
      }
      into.append(text_.data() + pos_, run - pos_);
      pos_ = run;
      if (at_end()) return fail("unterminated string");
      char c = peek();
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c != '\\') return fail("control character in a string");
      ++pos_;
      if (at_end()) return fail("unterminated string");
      char escape = peek();
      ++pos_;
      switch (escape) {
        case '"':
          into += '"';
          break;
        case '\\':
          into += '\\';
          break;
        case '/':
          into += '/';
          break;
        case 'b':
          into += '\b';
          break;
        case 'f':
          into += '\f';
          break;
        case 'n':
          into += '\n';
          break;
        case 'r':
          into += '\r';
          break;
        case 't':
          into += '\t';
          break;
        case 'u':
          if (!unicode_escape(into)) return false;
          break;
        default:
          // Steps back so that the error gives the position of the unknown letter, not of the byte
          // after it.
          --pos_;
          return fail("unknown escape in a string");
      }
    }
    // Escapes write valid UTF-8 and never a continuation byte first, so repairing the whole
    // string afterwards repairs exactly the raw bytes that were invalid.
    if (raw_non_ascii && !common::is_valid_utf8(into)) into = common::to_valid_utf8(into);
    return true;
  }

  // After "\u": the code point, a surrogate pair joined; a lone surrogate is U+FFFD.
  bool unicode_escape(std::string& into) {
    int32_t unit = hex4();
    if (unit < 0) return fail("bad \\u escape in a string");
    pos_ += 4;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      into += kReplacement;
      return true;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(into, static_cast<uint32_t>(unit));
      return true;
    }
    // A high surrogate: only a low one right after it completes it; anything else stays unread.
    if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
      pos_ += 2;
      int32_t low = hex4();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        pos_ += 4;
        append_utf8(into, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                              (static_cast<uint32_t>(low) - 0xDC00));
        return true;
      }
      pos_ -= 2;
    }
    into += kReplacement;
    return true;
  }

  bool number(Json& into) {
    size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (at_end()) return fail("bad number");
    // A leading zero ends the integer part. In 01 the number is 0, and the 1 left over makes the
    // caller fail.
    if (peek() == '0') {
      ++pos_;
    } else if (is_digit(peek())) {
      while (!at_end() && is_digit(peek())) ++pos_;
    } else {
      return fail("bad number");
    }
    bool fraction_or_exponent = false;
    if (!at_end() && peek() == '.') {
      fraction_or_exponent = true;
      ++pos_;
      if (at_end() || !is_digit(peek())) return fail("bad number");
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      fraction_or_exponent = true;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || !is_digit(peek())) return fail("bad number");
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    std::string_view lexeme = text_.substr(start, pos_ - start);
    const char* first = lexeme.data();
    const char* last = first + lexeme.size();
    // Integers as nlohmann keeps them: negative ones signed, others unsigned, and either as a
    // floating-point number when out of 64-bit range.
    if (!fraction_or_exponent) {
      // from_chars reports a value out of range through ec, and control then falls to the
      // floating-point path. 18446744073709551615 stays an unsigned integer, while
      // 18446744073709551616 becomes a double.
      if (lexeme[0] == '-') {
        int64_t value = 0;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && end == last) {
          into = value;
          return true;
        }
      } else {
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && end == last) {
          into = value;
          return true;
        }
      }
    }
    std::string copy(lexeme);  // strtod needs the terminating NUL
    locale_t locale = c_locale();
    double value =
        locale ? strtod_l(copy.c_str(), nullptr, locale) : std::strtod(copy.c_str(), nullptr);
    // A number such as 1e999 overflows to infinity, which JSON cannot express. It is stored as
    // null, the first such path is noted, and the read still succeeds.
    if (!std::isfinite(value)) {
      if (!out_.unreadable_number) out_.unreadable_number = path();
      into = nullptr;
      return true;
    }
    into = value;
    return true;
  }

  bool literal(std::string_view word, Json value, Json& into) {
    // Compares only the word's own length, so truex matches here and the x is refused by the
    // caller.
    if (text_.substr(pos_, word.size()) != word) return fail("not a value");
    pos_ += word.size();
    into = std::move(value);
    return true;
  }

  // A container too deep to build: its text is passed over, brackets matched and strings
  // skipped, without building anything or recursing.
  bool skip_container() {
    // A stack of the closing brackets still awaited, innermost last. It grows on the heap, so deep
    // nesting does not use up the call stack.
    std::string closers;
    while (!at_end()) {
      char c = peek();
      if (c == '"') {
        // Strings are stepped over because brackets inside them must not count. A backslash takes
        // the next byte with it, so an escaped quote does not end the string; that step may pass
        // the end of the text, which at_end() allows for.
        ++pos_;
        while (!at_end() && peek() != '"') pos_ += peek() == '\\' ? 2 : 1;
        if (at_end()) return fail("unterminated string");
      } else if (c == '[') {
        closers += ']';
      } else if (c == '{') {
        closers += '}';
      } else if (c == ']' || c == '}') {
        // Only brackets and string ends are checked here: [1 2] passes, while [{] fails because a
        // brace is awaited first.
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
  std::string error_;
};

}  // namespace

const JsonMember* JsonRead::member(std::string_view key) const {
  // Searched from the back so that a repeated key gives its last occurrence, the same one that
  // object() leaves in the tree.
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

Result<JsonRead> read_json(std::string_view text, int max_depth) {
  JsonRead read;
  Reader reader(text, max_depth, read);
  // On failure the partly filled read is dropped and only the error goes back.
  if (Status status = reader.run(); !status) return std::move(status).take_error();
  return read;
}

std::string too_deep_error(int max_depth) {
  return "JSON nested deeper than " + std::to_string(max_depth) + " levels";
}

}  // namespace lumora
