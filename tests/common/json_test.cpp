// The one JSON writer: its text is safe to put into a page's script as it is.
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace lumora {
namespace {

struct Record {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> logo;
  double rating = 0;
  bool seen = false;
};
LUMORA_JSON_FIELDS(Record, id, name, logo, rating, seen)

// Records within records and lists of them, as a detail reply nests them.
struct Shelf {
  std::string title;
  Record first;
  std::vector<Record> records;
  std::vector<std::vector<std::string>> tags;
};
LUMORA_JSON_FIELDS(Shelf, title, first, records, tags)

// Only the writer makes one: nothing turns a string of unknown origin into a JsonText.
static_assert(!std::is_constructible_v<JsonText, std::string>);
static_assert(!std::is_constructible_v<JsonText, const char*>);
static_assert(!std::is_convertible_v<std::string, JsonText>);

TEST(JsonWriter, EscapesLineAndParagraphSeparatorsAndNothingElse) {
  struct Case {
    Json value;
    std::string text;
  } cases[] = {
      {Json("a\xE2\x80\xA8"
            "b"),
       R"("a\u2028b")"},
      {Json("\xE2\x80\xA9"), R"("\u2029")"},
      {Json("\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA8"), R"("\u2028\u2029\u2028")"},
      {Json{{"k\xE2\x80\xA8", "v"}}, R"({"k\u2028":"v"})"},  // in a key as well
      // Neighbours of the two stay raw: U+2027, U+202A, U+2000, U+20AC.
      {Json("\xE2\x80\xA7\xE2\x80\xAA\xE2\x80\x80\xE2\x82\xAC"),
       "\"\xE2\x80\xA7\xE2\x80\xAA\xE2\x80\x80\xE2\x82\xAC\""},
      {Json("</script>"), R"("</script>")"},
      {Json("bad\xFF"), "\"bad\xEF\xBF\xBD\""},  // invalid UTF-8 replaced, never thrown
      {Json(1.0 / 0.0), "null"},
      {Json(nullptr), "null"},
  };
  for (const Case& c : cases) {
    JsonText text = to_json_text(c.value);
    EXPECT_EQ(text, c.text);
    // The escaped text reads back as the same value.
    if (c.value.is_string() && c.text.find("\\u") != std::string::npos) {
      EXPECT_EQ(Json::parse(text), c.value);
    }
  }
}

TEST(JsonWriter, RepliesKeepTheirKeyOrder) {
  OrderedJson reply = OrderedJson::object();
  reply["z"] = 1;
  reply["a"] = OrderedJson::array({true, nullptr});
  EXPECT_EQ(to_json_text(reply), R"({"z":1,"a":[true,null]})");
  EXPECT_EQ(json_string("Command x not found"), R"("Command x not found")");
  EXPECT_EQ(json_null(), "null");
}

std::string every_escaped_character() {
  std::string text;
  for (char c = 0; c < 0x20; ++c) text += c;
  return text + "\"\\";
}

TEST(JsonWriter, ARecordListWrittenStraightIsTheTextOfItsValue) {
  const std::vector<Record> records = {
      {1, "Canal \"Uno\"\\", std::nullopt, 4.5, true},
      {-9007199254740993, "bad\xFF and \xE2\x80\xA8 and \x01\n", "http://x/\xE2\x80\xA9.png",
       1.0 / 0.0, false},
      {0, "", "", 0.1, false},
      // Valid UTF-8 with every character JSON escapes, DEL and characters of two to four bytes.
      {INT64_MIN, every_escaped_character() + "\x7F \xC3\xB1 \xF0\x9F\x98\x80 \xE2\x80\xA8",
       "\"\\/", -0.0, true},
  };
  for (size_t count = 0; count <= records.size(); ++count) {
    std::vector<Record> some(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
    auto value = json_array(some, [](const Record& r) { return OrderedJson(r); });
    EXPECT_EQ(json_records_text(some), to_json_text(value).str()) << count << " records";
    const Shelf shelf{"s", records[count % records.size()], some, {{}, {"a", "b"}, {"\n"}}};
    EXPECT_EQ(json_record_text(shelf), to_json_text(OrderedJson(shelf)).str()) << count;
    EXPECT_EQ(json_records_text(std::vector<Shelf>(count, shelf)),
              to_json_text(json_array(std::vector<Shelf>(count, shelf), [](const Shelf& s) {
                return OrderedJson(s);
              })).str());
  }
}

TEST(JsonWriter, TheSizeOfATextIsTheSizeItIsWrittenAt) {
  for (const std::string& text :
       {std::string(), std::string("plain"), every_escaped_character() + "\x01\x1F",
        std::string("\x7F \xC3\xB1 \xF0\x9F\x98\x80 \xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA"),
        std::string("end \xE2\x80\xA9")})
    EXPECT_EQ(json_text_size(text), json_string(text).str().size()) << text;
}

}  // namespace
}  // namespace lumora
