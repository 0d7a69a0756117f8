// The seven lenient readers, each over one table of JSON values, and the decimal text rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "xtream/lenient.hpp"

namespace lumora::xtream {
namespace {

// Checks the lenient readers by running each JSON text of one table through them and comparing
// what they give, written out as text, with the row's columns. Each text is parsed twice, by
// node_of into a json::Node and by Json::parse into a Json, because the readers come in two forms;
// twins share a column and so must agree. A text that node_of cannot parse is recorded as a
// failure and goes on as a default node, so the rest of the table still runs. The last test pins
// down that finding a nonblank text does not trim it.
json::Node node_of(const std::string& json) {
  auto node = json::parse_node(json);
  EXPECT_TRUE(node.ok()) << json;
  return node.ok() ? std::move(node).value() : json::Node{};
}

// The result of a reader as one text: the value, "none", or "error: <message>".
template <class T>
std::string shown(const std::optional<T>& value) {
  // The bare word cannot be mistaken for a value: a string holding none is shown with quotes
  // around it.
  if (!value) return "none";
  // The choice has to be made at compile time, since std::to_string has no overload for
  // std::string.
  if constexpr (std::is_same_v<T, std::string>)
    return "\"" + *value + "\"";
  else
    return std::to_string(*value);
}

// Expected results as text. The quotes in the string columns are part of the expectation, which
// keeps an empty string apart from an absent one.
struct Row {
  std::string json;
  // The one column that gives the reason for a refusal; the text after "error: " is the reader's
  // own message.
  std::string id;              // read_lenient_id
  // Refusals lose their reason here: 9223372036854775808, one past the largest int64, is "id no
  // entero" in the id column and "none" in this one.
  std::string opt_i64;         // read_lenient_opt_i64 and lenient_opt_i64_from_value
  // Only strings count, alone or as array elements: [5,"c"] gives "c" and 42 gives none. U+00A0
  // and U+2003 are blank too.
  std::string first_nonblank;  // read_first_nonblank_string
  // Strings and numbers give their text; null, booleans, arrays and objects all give the empty
  // string.
  std::string string_value;    // read_lenient_string and lenient_string_from_value
  // Only null is absent. Arrays and objects come back as compact JSON with sorted keys, so
  // {"b":1,"a":[true,null]} starts with "a".
  std::string opt_string;      // read_lenient_opt_string and lenient_opt_string_from_value
};

// Inner quotes are not escaped by shown, so the array ["a"] is expected as "["a"]" in the last
// column. A number written 1e3 reads as the text 1000.0, while the string "1e3" keeps its
// spelling.
const std::vector<Row> kRows = {
    {"null", "error: id con tipo inesperado", "none", "none", "\"\"", "none"},
    {"true", "error: id con tipo inesperado", "none", "none", "\"\"", "\"true\""},
    {"false", "error: id con tipo inesperado", "none", "none", "\"\"", "\"false\""},
    {"42", "42", "42", "none", "\"42\"", "\"42\""},
    {"-7", "-7", "-7", "none", "\"-7\"", "\"-7\""},
    {"86400", "86400", "86400", "none", "\"86400\"", "\"86400\""},
    {"9223372036854775807", "9223372036854775807", "9223372036854775807", "none",
     "\"9223372036854775807\"", "\"9223372036854775807\""},
    {"9223372036854775808", "error: id no entero", "none", "none", "\"9223372036854775808\"",
     "\"9223372036854775808\""},
    {"-9223372036854775808", "-9223372036854775808", "-9223372036854775808", "none",
     "\"-9223372036854775808\"", "\"-9223372036854775808\""},
    {"42.0", "error: id no entero", "none", "none", "\"42.0\"", "\"42.0\""},
    {"2.5", "error: id no entero", "none", "none", "\"2.5\"", "\"2.5\""},
    {"1e3", "error: id no entero", "none", "none", "\"1000.0\"", "\"1000.0\""},
    {"8.64e4", "error: id no entero", "none", "none", "\"86400.0\"", "\"86400.0\""},
    {"\"42\"", "42", "42", "\"42\"", "\"42\"", "\"42\""},
    {"\"+42\"", "42", "42", "\"+42\"", "\"+42\"", "\"+42\""},
    {"\"-7\"", "-7", "-7", "\"-7\"", "\"-7\"", "\"-7\""},
    {"\"007\"", "7", "7", "\"007\"", "\"007\"", "\"007\""},
    {"\"-0\"", "0", "0", "\"-0\"", "\"-0\"", "\"-0\""},
    {"\" 42\"", "error: invalid digit found in string", "none", "\" 42\"", "\" 42\"", "\" 42\""},
    {"\"42 \"", "error: invalid digit found in string", "none", "\"42 \"", "\"42 \"", "\"42 \""},
    {"\"1.0\"", "error: invalid digit found in string", "none", "\"1.0\"", "\"1.0\"", "\"1.0\""},
    {"\"1e3\"", "error: invalid digit found in string", "none", "\"1e3\"", "\"1e3\"", "\"1e3\""},
    {"\"0x10\"", "error: invalid digit found in string", "none", "\"0x10\"", "\"0x10\"",
     "\"0x10\""},
    {"\"+\"", "error: invalid digit found in string", "none", "\"+\"", "\"+\"", "\"+\""},
    {"\"-\"", "error: invalid digit found in string", "none", "\"-\"", "\"-\"", "\"-\""},
    {"\"abc\"", "error: invalid digit found in string", "none", "\"abc\"", "\"abc\"", "\"abc\""},
    {"\"86400.0\"", "error: invalid digit found in string", "none", "\"86400.0\"", "\"86400.0\"",
     "\"86400.0\""},
    {"\"\"", "error: cannot parse integer from empty string", "none", "none", "\"\"", "\"\""},
    {"\"   \"", "error: invalid digit found in string", "none", "none", "\"   \"", "\"   \""},
    {"\"\\u00a0\\u2003\"", "error: invalid digit found in string", "none", "none",
     "\"\xC2\xA0\xE2\x80\x83\"", "\"\xC2\xA0\xE2\x80\x83\""},
    {"\" x \"", "error: invalid digit found in string", "none", "\" x \"", "\" x \"", "\" x \""},
    {"\"9223372036854775808\"", "error: number too large to fit in target type", "none",
     "\"9223372036854775808\"", "\"9223372036854775808\"", "\"9223372036854775808\""},
    {"\"-9223372036854775809\"", "error: number too small to fit in target type", "none",
     "\"-9223372036854775809\"", "\"-9223372036854775809\"", "\"-9223372036854775809\""},
    {"[]", "error: id con tipo inesperado", "none", "none", "\"\"", "\"[]\""},
    {"[\"\",\" \",\"b\"]", "error: id con tipo inesperado", "none", "\"b\"", "\"\"",
     "\"[\"\",\" \",\"b\"]\""},
    {"[5,\"c\"]", "error: id con tipo inesperado", "none", "\"c\"", "\"\"", "\"[5,\"c\"]\""},
    {"[\"a\"]", "error: id con tipo inesperado", "none", "\"a\"", "\"\"", "\"[\"a\"]\""},
    {"{}", "error: id con tipo inesperado", "none", "none", "\"\"", "\"{}\""},
    {"{\"b\":1,\"a\":[true,null]}", "error: id con tipo inesperado", "none", "none", "\"\"",
     "\"{\"a\":[true,null],\"b\":1}\""},
};

TEST(LenientReaders, EveryReaderOverTheTable) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.json);
    json::Node node = node_of(row.json);
    Json value = Json::parse(row.json);
    auto id = read_lenient_id(node);
    EXPECT_EQ(id ? std::to_string(*id) : "error: " + id.error(), row.id);
    EXPECT_EQ(shown(read_lenient_opt_i64(node)), row.opt_i64);
    EXPECT_EQ(shown(lenient_opt_i64_from_value(value)), row.opt_i64);
    EXPECT_EQ(shown(read_first_nonblank_string(node)), row.first_nonblank);
    // This reader returns a plain string, not an optional, so the quotes that shown would add are
    // put on here.
    EXPECT_EQ('"' + read_lenient_string(node) + '"', row.string_value);
    EXPECT_EQ('"' + lenient_string_from_value(value) + '"', row.string_value);
    EXPECT_EQ(shown(read_lenient_opt_string(node)), row.opt_string);
    EXPECT_EQ(shown(lenient_opt_string_from_value(value)), row.opt_string);
  }
}

// Blankness only decides which text is taken: in the array the empty string is passed over and " y
// " comes back with both its spaces.
TEST(LenientReaders, FirstNonblankKeepsTheSpacesAroundItsText) {
  EXPECT_EQ(read_first_nonblank_string(node_of("\"  x  \"")), std::optional<std::string>("  x  "));
  EXPECT_EQ(read_first_nonblank_string(node_of("[\"\", \" y \"]")),
            std::optional<std::string>(" y "));
}

}  // namespace
}  // namespace lumora::xtream
