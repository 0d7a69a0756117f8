// The lenient field readers: members that providers send as numbers one day and as texts the
// next. The streaming readers take the member as read from the reply (a Node); the value
// readers take an already-read JSON value. Within a pair the rules are the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "json/node.hpp"

namespace lumora::xtream {

// Any thread. The decimal text rule: an optional sign and one or more ASCII digits, nothing
// else, within the signed 64-bit range. The integer parser's message when it does not pass:
// "cannot parse integer from empty string", "invalid digit found in string", "number too large
// to fit in target type", "number too small to fit in target type".
Result<int64_t> parse_decimal_i64(std::string_view text);

// Any thread. True when text is empty or only Unicode white space.
bool is_blank(std::string_view text);

// The id of a record: an integer in range or a decimal text; else the record's fault ("id no
// entero", "id con tipo inesperado" or the integer parser's message).
Result<int64_t> read_lenient_id(const json::Node& value);
// An integer in range or a decimal text; none for anything else.
std::optional<int64_t> read_lenient_opt_i64(const json::Node& value);
std::optional<int64_t> lenient_opt_i64_from_value(const Json& value);
// A non-blank string, or the first non-blank string of an array; none otherwise.
std::optional<std::string> read_first_nonblank_string(const json::Node& value);
// A string as is, a number as its text, "" for anything else.
std::string read_lenient_string(const json::Node& value);
std::string lenient_string_from_value(const Json& value);
// null: none; a string as is; a number as its text; "true"/"false"; an array or object as its
// compact JSON text.
std::optional<std::string> read_lenient_opt_string(const json::Node& value);
std::optional<std::string> lenient_opt_string_from_value(const Json& value);

}  // namespace lumora::xtream
