/*
 * Checks deserialize_favorite_input, which builds one record from an argument sent either as an
 * object with named members or as an array of nine values. read() puts the given JSON under "fav",
 * runs the function and turns the record back into an array text or the error into a prefixed
 * text, so both tables compare plain strings. The last test calls the function itself, for a key
 * the body lacks.
 */
#include "commands/favorite_input_reader.hpp"

#include <gtest/gtest.h>

namespace lumora::commands {
namespace {

// The record read under "fav" of add_favorite, shown as its nine values, or "error: <reason>".
std::string read(const std::string& fav_json) {
  Json body = Json::object();
  // Duplicate members are settled here, before the reader sees them: the parser keeps the last, so
  // playlist_id 1 followed by 2 arrives as a single 2.
  body["fav"] = Json::parse(fav_json);
  app::CallBody call_body(body);
  Args args("add_favorite", call_body);
  auto item = deserialize_favorite_input(args, "fav");
  if (!item) return "error: " + item.error();
  OrderedJson shown = OrderedJson::array();
  // Serves optional texts and optional integers alike. Both arms are spelled as OrderedJson
  // because the conditional needs one common type.
  auto opt = [](const auto& v) { return v ? OrderedJson(*v) : OrderedJson(nullptr); };
  // The values are pushed in the order of the array form, so a complete array such as the third
  // row of ReadsBothForms comes back unchanged.
  shown.push_back(item->playlist_id);
  shown.push_back(item->content_type);
  shown.push_back(item->ref);
  shown.push_back(item->name);
  shown.push_back(opt(item->logo));
  shown.push_back(opt(item->url));
  shown.push_back(opt(item->group_title));
  shown.push_back(opt(item->series_id));
  shown.push_back(opt(item->cover));
  return to_json_text(shown);
}

// The reasons are compared with this in front and in full, so extra words in an error fail the
// test.
constexpr const char* kPrefix = "error: invalid args `fav` for command `add_favorite`: ";

TEST(FavoriteInputReader, ReadsBothForms) {
  // The second row also carries playlistId 9 and a member named extra. Both are ignored: only the
  // snake_case name counts, and the id stays -5. An object may have such surplus members, while an
  // array must have exactly nine values.
  struct Case {
    std::string input, expected;
  } cases[] = {
      {R"({"playlist_id":1,"content_type":"live","ref":"u","name":"N"})",
       R"([1,"live","u","N",null,null,null,null,null])"},
      {R"({"playlist_id":-5,"content_type":"series","ref":"12","name":"","logo":"l","url":null,)"
       R"("group_title":"g","series_id":12,"cover":"c","playlistId":9,"extra":[1,{}]})",
       R"([-5,"series","12","","l",null,"g",12,"c"])"},
      {R"([1,"movie","u","N","l","u","g",null,"c"])",
       R"([1,"movie","u","N","l","u","g",null,"c"])"},
      {R"([1,"Live","u"," N ",null,null,null,null,null])",
       R"([1,"Live","u"," N ",null,null,null,null,null])"},  // texts as sent
      {R"({"playlist_id":1,"playlist_id":2,"content_type":"live","ref":"u","name":"N"})",
       R"([2,"live","u","N",null,null,null,null,null])"},  // last duplicate counts
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.input), c.expected) << c.input;
}

TEST(FavoriteInputReader, FindsTheFirstErrorInFieldOrder) {
  // A wrong value is reported before a missing field or a wrong length: [1,"movie",2,"N"] fails on
  // the 2 although it is five values short. Object members come in byte order because Json keeps
  // its keys sorted, so with both content_type and playlist_id wrong the former is named, whatever
  // order the text had. Too few and too many values have different wordings, as the rows with 8
  // and 10 show.
  struct Case {
    std::string input, reason;
  } cases[] = {
      {R"({})", "missing field `playlist_id`"},
      {R"([])", "invalid length 0, expected struct FavoriteInput with 9 elements"},
      {R"({"playlistId":1,"contentType":"live","ref":"u","name":"N"})",
       "missing field `playlist_id`"},
      {R"({"playlist_id":1,"content_type":"live"})", "missing field `ref`"},
      {R"({"playlist_id":1,"content_type":"live","ref":"u","name":null})",
       "invalid type: null, expected a string"},
      // Members are examined in byte order: content_type before playlist_id.
      {R"({"playlist_id":"5","content_type":7,"ref":"u","name":"N"})",
       "invalid type: integer `7`, expected a string"},
      {R"({"playlist_id":5.0,"content_type":"live","ref":"u","name":"N"})",
       "invalid type: floating point `5.0`, expected i64"},
      {R"({"playlist_id":"5","content_type":"live","ref":"u","name":"N"})",
       "invalid type: string \"5\", expected i64"},
      {R"({"playlist_id":9223372036854775808,"content_type":"live","ref":"u","name":"N"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"playlist_id":null,"content_type":"live","ref":"u","name":"N"})",
       "invalid type: null, expected i64"},
      {R"({"playlist_id":1,"content_type":"live","ref":"u","name":"N","logo":3})",
       "invalid type: integer `3`, expected a string"},
      {R"({"playlist_id":1,"content_type":"live","ref":"u","name":"N","series_id":"1"})",
       "invalid type: string \"1\", expected i64"},
      {R"([1,"movie","u","N","l","u","g",null])",
       "invalid length 8, expected struct FavoriteInput with 9 elements"},
      {R"([1,"movie","u","N","l","u","g",null,"c",0])",
       "invalid length 10, expected fewer elements in array"},
      {R"([1,"movie",2,"N"])", "invalid type: integer `2`, expected a string"},  // before length
      {R"(null)", "invalid type: null, expected struct FavoriteInput"},
      {R"(5)", "invalid type: integer `5`, expected struct FavoriteInput"},
      {R"("x")", "invalid type: string \"x\", expected struct FavoriteInput"},
      {R"(true)", "invalid type: boolean `true`, expected struct FavoriteInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.input), kPrefix + c.reason) << c.input;
}

TEST(FavoriteInputReader, MissingKeyIsTheFrameError) {
  app::CallBody body(Json::parse(R"({"fav":{}})"));
  Args args("add_history", body);
  // The body has fav but not item, so the read fails at the key. The empty record under fav would
  // have given a missing field instead.
  auto item = deserialize_favorite_input(args, "item");
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(item.error(), "invalid args `item` for command `add_history`: missing required key");
}

}  // namespace
}  // namespace lumora::commands
