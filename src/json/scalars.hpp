// JSON's numbers and strings, scanned and decoded once for every reader of JSON text: the
// whole-text reader and the list reader that takes its text piece by piece call the same code,
// so they cannot drift apart on what a number or a string is.
//
// A cursor is the reader's input as the scanners see it: int peek() (the next byte, -1 at the
// end), void skip() (past the byte peek gave) and append_run(out, stop) (appends the bytes
// before the first one stop accepts, as far as the input at hand goes; the scanner peeks to
// learn whether it ended on such a byte or only at the end of a piece).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"

namespace lumora::json {

// Nesting deeper than this is refused or cut (a deep tree would also be freed by deep recursion).
inline constexpr int kMaxJsonDepth = 128;

// Why a number or string does not read; the cursor stands where it went wrong.
enum class ScanFault : uint8_t { None, End, Control, Escape, Unicode, Utf8, Number };

// How a string is held to UTF-8: malformed bytes and lone surrogate escapes refused, or each
// read as U+FFFD.
enum class Utf8Rule : uint8_t { Refuse, Repair };

// A whole text as a cursor.
struct TextCursor {
  std::string_view text;
  size_t pos = 0;

  int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }
  void skip() { ++pos; }
  template <class Stop>
  void append_run(std::string& out, Stop stop) {
    size_t end = pos;
    while (end < text.size() && !stop(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text.data() + pos, end - pos);
    pos = end;
  }
};

// A number as read: an integer that fits 64 bits keeps its sign (Signed when written with a
// minus, Unsigned otherwise), any other number is the nearest double (infinite when out of
// range).
struct Number {
  enum class Kind : uint8_t { Signed, Unsigned, Float };
  Kind kind = Kind::Unsigned;
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  double float_value = 0;
};

// A number text the exact readers refused for its range, read as strtod reads it ("C" locale,
// whatever the process's locale is).
double read_wide_float(const std::string& lexeme);

// The value of lexeme, a number by JSON's grammar (as scan_number gives it).
inline Number decode_number(const std::string& lexeme, bool integral) {
  const char* begin = lexeme.data();
  const char* end = begin + lexeme.size();
  Number number;
  if (integral) {
    if (lexeme[0] == '-') {
      auto [ptr, error] = std::from_chars(begin, end, number.signed_value);
      if (error == std::errc() && ptr == end) {
        number.kind = Number::Kind::Signed;
        return number;
      }
    } else {
      auto [ptr, error] = std::from_chars(begin, end, number.unsigned_value);
      if (error == std::errc() && ptr == end) return number;
    }
  }
  number.kind = Number::Kind::Float;
  auto [ptr, error] = std::from_chars(begin, end, number.float_value);
  if (error != std::errc() || ptr != end) number.float_value = read_wide_float(lexeme);
  return number;
}

namespace detail {

template <class Cursor>
bool take_digits(Cursor& in, std::string& lexeme) {
  bool any = false;
  for (int c = in.peek(); c >= '0' && c <= '9'; c = in.peek()) {
    lexeme.push_back(static_cast<char>(c));
    in.skip();
    any = true;
  }
  return any;
}

inline int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits; the cursor stops at the first byte that is none.
template <class Cursor>
bool take_hex4(Cursor& in, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(in.peek());
    if (digit < 0) return false;
    in.skip();
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

// The byte a one-letter escape stands for, or -1 ("u" and unknown letters).
inline int simple_escape(int c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return -1;
  }
}

inline bool is_low_surrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
inline bool is_high_surrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// After "\u" and its unit: the code point, a surrogate pair joined. Refuse: a lone surrogate is
// a fault. Repair: it is U+FFFD, and what follows a lone high one is read as if it came alone.
template <Utf8Rule rule, class Cursor>
ScanFault unicode_escape(Cursor& in, std::string& out, uint32_t unit) {
  while (true) {
    if (is_low_surrogate(unit)) {
      if constexpr (rule == Utf8Rule::Refuse) return ScanFault::Unicode;
      out += kReplacement;
      return ScanFault::None;
    }
    if (!is_high_surrogate(unit)) {
      common::append_code_point(out, unit);
      return ScanFault::None;
    }
    // A high surrogate: only a low one right after it completes it.
    const bool backslash = in.peek() == '\\';
    if (backslash) in.skip();
    if constexpr (rule == Utf8Rule::Refuse) {
      if (!backslash) {
        if (in.peek() >= 0) in.skip();
        return ScanFault::Unicode;
      }
      const int u = in.peek();
      if (u >= 0) in.skip();
      uint32_t low;
      if (u != 'u' || !take_hex4(in, low) || !is_low_surrogate(low)) return ScanFault::Unicode;
      common::append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      return ScanFault::None;
    } else {
      if (!backslash) {
        out += kReplacement;
        return ScanFault::None;
      }
      const int escape = in.peek();
      if (escape < 0) return ScanFault::End;
      if (escape != 'u') {
        out += kReplacement;
        const int byte = simple_escape(escape);
        if (byte < 0) return ScanFault::Escape;
        in.skip();
        out.push_back(static_cast<char>(byte));
        return ScanFault::None;
      }
      in.skip();
      uint32_t next;
      if (!take_hex4(in, next)) return ScanFault::Unicode;
      if (is_low_surrogate(next)) {
        common::append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        return ScanFault::None;
      }
      out += kReplacement;
      unit = next;  // read as a unit of its own
    }
  }
}

// After a backslash.
template <Utf8Rule rule, class Cursor>
ScanFault escape(Cursor& in, std::string& out) {
  const int c = in.peek();
  if (c < 0) return ScanFault::End;
  in.skip();
  if (c != 'u') {
    const int byte = simple_escape(c);
    if (byte < 0) return ScanFault::Escape;
    out.push_back(static_cast<char>(byte));
    return ScanFault::None;
  }
  uint32_t unit;
  if (!take_hex4(in, unit)) return ScanFault::Unicode;
  return unicode_escape<rule>(in, out, unit);
}

// A multi-byte UTF-8 sequence, well formed (no overlong form, no surrogate, at most U+10FFFF).
template <class Cursor>
ScanFault sequence(Cursor& in, std::string& out) {
  const int lead = in.peek();
  const common::SequenceLead shape = common::sequence_lead(static_cast<unsigned char>(lead));
  if (shape.continuation == 0) return ScanFault::Utf8;
  in.skip();
  out.push_back(static_cast<char>(lead));
  int low = shape.low, high = shape.high;
  for (int i = 0; i < shape.continuation; ++i) {
    const int c = in.peek();
    if (c < low || c > high) return ScanFault::Utf8;
    in.skip();
    out.push_back(static_cast<char>(c));
    low = 0x80;
    high = 0xBF;
  }
  return ScanFault::None;
}

// A byte that ends the plain run of a string: its quote, an escape, a control character, and
// when sequences are checked, the start of a multi-byte one.
template <Utf8Rule rule>
bool ends_plain_run(unsigned char c) {
  if constexpr (rule == Utf8Rule::Refuse)
    return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
  else
    return c == '"' || c == '\\' || c < 0x20;
}

}  // namespace detail

// A number by JSON's grammar, its first byte a minus or a digit, into lexeme (exponent mark as
// "e"); integral when it has neither fraction nor exponent.
template <class Cursor>
ScanFault scan_number(Cursor& in, std::string& lexeme, bool& integral) {
  lexeme.clear();
  integral = true;
  if (in.peek() == '-') {
    lexeme.push_back('-');
    in.skip();
  }
  if (in.peek() == '0') {
    lexeme.push_back('0');
    in.skip();
  } else if (!detail::take_digits(in, lexeme)) {
    return ScanFault::Number;
  }
  if (in.peek() == '.') {
    integral = false;
    lexeme.push_back('.');
    in.skip();
    if (!detail::take_digits(in, lexeme)) return ScanFault::Number;
  }
  const int e = in.peek();
  if (e == 'e' || e == 'E') {
    integral = false;
    lexeme.push_back('e');
    in.skip();
    const int sign = in.peek();
    if (sign == '+' || sign == '-') {
      lexeme.push_back(static_cast<char>(sign));
      in.skip();
    }
    if (!detail::take_digits(in, lexeme)) return ScanFault::Number;
  }
  return ScanFault::None;
}

// The rest of a string after its opening quote, unescaped into out, by rule.
template <Utf8Rule rule, class Cursor>
ScanFault scan_string(Cursor& in, std::string& out) {
  out.clear();
  while (true) {
    in.append_run(out, [](unsigned char byte) { return detail::ends_plain_run<rule>(byte); });
    const int c = in.peek();
    if (c < 0) return ScanFault::End;
    if (!detail::ends_plain_run<rule>(static_cast<unsigned char>(c)))
      continue;  // the run goes on in a new piece
    ScanFault fault = ScanFault::None;
    if (c == '"') {
      in.skip();
      break;
    }
    if (c == '\\') {
      in.skip();
      fault = detail::escape<rule>(in, out);
    } else if (c < 0x20) {
      fault = ScanFault::Control;
    } else {
      fault = detail::sequence(in, out);
    }
    if (fault != ScanFault::None) return fault;
  }
  if constexpr (rule == Utf8Rule::Repair) {
    // Escapes write valid UTF-8 and never a continuation byte first, so repairing the whole
    // string afterwards repairs exactly the raw bytes that were invalid.
    if (!common::is_valid_utf8(out)) out = common::to_valid_utf8(out);
  }
  return ScanFault::None;
}

}  // namespace lumora::json
