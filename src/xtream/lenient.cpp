// The seven lenient readers and the decimal text rule they share.
#include "xtream/lenient.hpp"

#include <limits>

#include "common/utf8.hpp"

namespace lumora::xtream {
namespace {

// Turns loosely typed JSON values into integers and texts, once for streamed nodes and once for
// values already parsed. Integers pass through a range check against this limit or, when they come
// as text, through parse_decimal_i64, so both kinds of source accept the same numbers. Texts come
// from the optional-string readers, which the plain string readers share for numbers. The
// functions keep no state, and only the id reader and the decimal parser report a reason; the
// others fall back to none or an empty string.
constexpr int64_t kMaxI64 = std::numeric_limits<int64_t>::max();

// Decimal text of a number that is no integer in range, as the JSON writer puts it (shortest
// form that reads back, ".0" on a whole value).
std::string float_text(double value) {
  return Json(value).dump();
}

}  // namespace

Result<int64_t> parse_decimal_i64(std::string_view text) {
  if (text.empty()) return Err("cannot parse integer from empty string");
  bool negative = false;
  size_t at = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    at = 1;
    if (text.size() == 1) return Err("invalid digit found in string");
  }
  // The whole text is checked before any arithmetic, so a bad character is reported even when the
  // digits before it would overflow. Blanks and points fail here too: " 5" and "5.0" are refused,
  // "+007" gives 7.
  for (size_t i = at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return Err("invalid digit found in string");
  // Accumulate toward the sign so the most negative value fits.
  int64_t value = 0;
  for (size_t i = at; i < text.size(); ++i) {
    int digit = text[i] - '0';
    if (negative) {
      // Tested before multiplying, since signed overflow is undefined. With value
      // -922337203685477580 the digit 8 passes and gives the minimum, -9223372036854775808; for
      // the digit 9 the bound is -922337203685477579, so it is refused.
      if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
        return Err("number too small to fit in target type");
      value = value * 10 - digit;
    } else {
      // The mirror case: after 922337203685477580 the digit 7 gives the maximum and 8 is refused.
      if (value > (kMaxI64 - digit) / 10) return Err("number too large to fit in target type");
      value = value * 10 + digit;
    }
  }
  return value;
}

bool is_blank(std::string_view text) {
  return common::trim_unicode(text).empty();
}

Result<int64_t> read_lenient_id(const json::Node& value) {
  switch (value.type) {
    case json::Node::Type::Integer:
      return value.integer;
    case json::Node::Type::Unsigned:
      if (value.unsigned_ <= static_cast<uint64_t>(kMaxI64))
        return static_cast<int64_t>(value.unsigned_);
      return Err("id no entero");
    // Refused even when whole: 5.0 is no id.
    case json::Node::Type::Float:
      return Err("id no entero");
    case json::Node::Type::String:
      return parse_decimal_i64(value.text);
    default:
      return Err("id con tipo inesperado");
  }
}

std::optional<int64_t> read_lenient_opt_i64(const json::Node& value) {
  switch (value.type) {
    case json::Node::Type::Integer:
      return value.integer;
    case json::Node::Type::Unsigned:
      if (value.unsigned_ <= static_cast<uint64_t>(kMaxI64))
        return static_cast<int64_t>(value.unsigned_);
      return std::nullopt;
    case json::Node::Type::String: {
      // A text that does not parse counts as absent, and the parser's message is dropped.
      auto parsed = parse_decimal_i64(value.text);
      if (parsed) return *parsed;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<int64_t> lenient_opt_i64_from_value(const Json& value) {
  // Must come before is_number_integer, which is true for unsigned numbers as well; a value above
  // the signed range would otherwise be converted and come out wrong.
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    if (number <= static_cast<uint64_t>(kMaxI64)) return static_cast<int64_t>(number);
    return std::nullopt;
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_string()) {
    auto parsed = parse_decimal_i64(value.get_ref<const std::string&>());
    if (parsed) return *parsed;
  }
  return std::nullopt;
}

std::optional<std::string> read_first_nonblank_string(const json::Node& value) {
  if (value.is_string()) {
    if (is_blank(value.text)) return std::nullopt;
    return value.text;
  }
  if (value.is_array()) {
    // Items of other types are passed over: [3, " ", "a"] gives "a". The text is returned
    // untrimmed.
    for (const json::Node& item : value.items)
      if (item.is_string() && !is_blank(item.text)) return item.text;
  }
  return std::nullopt;
}

std::string read_lenient_string(const json::Node& value) {
  switch (value.type) {
    case json::Node::Type::Integer:
    case json::Node::Type::Unsigned:
    case json::Node::Type::Float:
    case json::Node::Type::String:
      // The dereference relies on read_lenient_opt_string giving a value for these four types.
      // Booleans take the default branch and become "", not "true".
      return *read_lenient_opt_string(value);
    default:
      return std::string();
  }
}

std::string lenient_string_from_value(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Unsigned first, so that numbers above the signed range keep their digits.
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number_float()) return float_text(value.get<double>());
  return std::string();
}

std::optional<std::string> read_lenient_opt_string(const json::Node& value) {
  switch (value.type) {
    case json::Node::Type::Null:
      return std::nullopt;
    case json::Node::Type::Boolean:
      return std::string(value.boolean ? "true" : "false");
    case json::Node::Type::Integer:
      return std::to_string(value.integer);
    case json::Node::Type::Unsigned:
      return std::to_string(value.unsigned_);
    case json::Node::Type::Float:
      return float_text(value.number);
    case json::Node::Type::String:
      return value.text;
    case json::Node::Type::Array:
    case json::Node::Type::Object:
      // Goes through to_json, so of a repeated member only the last value shows in the text.
      return to_json_text(json::to_json(value));
  }
  return std::nullopt;
}

std::optional<std::string> lenient_opt_string_from_value(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false");
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return lenient_string_from_value(value);
  return to_json_text(value);
}

}  // namespace lumora::xtream
