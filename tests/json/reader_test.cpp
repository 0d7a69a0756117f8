// The reader of JSON from outside the program: nlohmann's reading for every well-formed text,
// and where nlohmann gives up (lone surrogates, invalid UTF-8, numbers out of range, deep
// nesting) a value the caller can still answer.
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::json {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string nested(int levels, const std::string& inner = "") {
  return std::string(static_cast<size_t>(levels), '[') + inner +
         std::string(static_cast<size_t>(levels), ']');
}

TEST(JsonReader, ReadsWellFormedTextAsNlohmannDoes) {
  const char* texts[] = {
      "0",
      "-0",
      "7",
      "-7",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1.5",
      "-0.0",
      "1e2",
      "1E+2",
      "2.5e-3",
      "1e-400",
      "123456789012345678901234567890",
      "true",
      "false",
      "null",
      R"("")",
      R"("a\"\\\/\b\f\n\r\t")",
      R"("\u00e9\u20AC\ud83d\ude00")",
      R"("\u0000x")",
      "\"caf\xC3\xA9\"",
      R"({"b":1,"a":[true,null],"b":{"c":"d"}})",
      " \t\n[ 1 , 2 ]\r\n",
      "\xEF\xBB\xBF{}",
      "[[[]],{}]",
      R"({"":0})",
  };
  for (const char* text : texts) {
    auto read = read_json(text);
    ASSERT_TRUE(read.ok()) << text << ": " << read.error();
    Json expected = Json::parse(text);
    EXPECT_EQ(read->value, expected) << text;
    EXPECT_EQ(read->value.type(), expected.type()) << text;  // 1 and 1.0 are told apart
    EXPECT_EQ(to_json_text(read->value).str(), to_json_text(expected).str()) << text;
    EXPECT_FALSE(read->too_deep.has_value()) << text;
    EXPECT_FALSE(read->unreadable_number.has_value()) << text;
  }
}

TEST(JsonReader, RefusesWhatIsNotJsonAsNlohmannDoes) {
  const char* texts[] = {
      "",           " ",          "[",          "]",         "[1,]",        "[1 2]",
      "{\"a\"}",    "{\"a\":}",   "{\"a\":1,}", "{a:1}",     "{'a':1}",     "01",
      "1.",         ".5",         "-",          "+1",        "1e",          "1e+",
      "0x10",       "tru",        "nul",        "NaN",       "Infinity",    "[1] x",
      "\"abc",      "\"\x01\"",   "\"\\x\"",    "\"\\u12\"", "\"\\u12G4\"", "\xFF",
      "[\xC3\xA9]", "{\"a\":1}}",
  };
  for (const char* text : texts) {
    EXPECT_FALSE(read_json(text).ok()) << text;
    EXPECT_FALSE(Json::accept(text)) << text << " (the table is wrong)";
  }
}

TEST(JsonReader, LoneSurrogatesAndInvalidBytesReadAsReplacementCharacters) {
  struct Case {
    std::string text, value;
  } cases[] = {
      {R"("\ud800")", kFffd},  // JSON.stringify of half an emoji
      {R"("\uDBFF")", kFffd},
      {R"("\udc00")", kFffd},  // a low half alone
      {R"("a\ud83db")", "a" + kFffd + "b"},
      {R"("\ud83d\ud83d\ude00")", kFffd + "\xF0\x9F\x98\x80"},  // the second high one pairs
      {R"("\ude00\ud83d")", kFffd + kFffd},
      {R"("\ud800\u0041")", kFffd + "A"},
      {R"("\ud800\n")", kFffd + "\n"},
      {R"("\ud800\\u")", kFffd + "\\u"},
      {"\"caf\xC3\"", "caf" + kFffd},
      {"\"\xFF\xFE\"", kFffd + kFffd},
      {"\"\xED\xA0\x80\"", kFffd + kFffd + kFffd},  // a surrogate written in UTF-8
      {"\"\xC0\xAF\"", kFffd + kFffd},              // an overlong slash
      {"\"\xC3\\u00e9\"", kFffd + "\xC3\xA9"},      // a cut byte before an escape
      {"\"\xE2\x82\"", kFffd + kFffd},
  };
  for (const Case& c : cases) {
    auto read = read_json(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
    ASSERT_TRUE(read->value.is_string()) << c.text;
    EXPECT_EQ(read->value.get<std::string>(), c.value) << c.text;
  }
  // Keys are repaired the same way.
  auto read = read_json("{\"k\\udc00\xFF\":1}");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->value, Json({{"k" + kFffd + kFffd, 1}}));
}

TEST(JsonReader, NumbersOutOfRangeAreMarkedWhereTheyStand) {
  struct Case {
    std::string text;
    JsonPath where;
    std::string value;  // what was read, the number as null
  } cases[] = {
      {"1e400", {}, "null"},
      {"-1e400", {}, "null"},
      {"[1,2e999]", {"1"}, "[1,null]"},
      {R"({"id":1,"args":{"x":[0,{"y":-1E309}]},"z":2})",
       {"args", "x", "1", "y"},
       R"({"args":{"x":[0,{"y":null}]},"id":1,"z":2})"},
      {std::string("[").append(400, '9') + ",1e3,5]", {"0"}, "[null,1000.0,5]"},
      {"[1e400,1e500]", {"0"}, "[null,null]"},  // the first one is named
  };
  for (const Case& c : cases) {
    auto read = read_json(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
    ASSERT_TRUE(read->unreadable_number.has_value()) << c.text;
    EXPECT_EQ(*read->unreadable_number, c.where) << c.text;
    EXPECT_EQ(to_json_text(read->value).str(), c.value) << c.text;
  }
  auto tiny = read_json("1e-400");  // too small rounds to zero, as everywhere
  ASSERT_TRUE(tiny.ok());
  EXPECT_FALSE(tiny->unreadable_number.has_value());
  EXPECT_EQ(tiny->value, Json(0.0));
}

// A path of the given steps followed by count steps into the first item of arrays.
JsonPath into_first_items(JsonPath path, int count) {
  for (int i = 0; i < count; ++i) path.push_back("0");
  return path;
}

TEST(JsonReader, NestingDeeperThanTheLimitIsCutBeforeItIsBuilt) {
  // 200 levels of objects: {"k":{"k":...{}...}}
  std::string objects;
  for (int i = 0; i < 199; ++i) objects += R"({"k":)";
  objects += "{}" + std::string(199, '}');
  struct Case {
    std::string text;
    bool cut;
    JsonPath where;  // the container that would have been level 129
  } cases[] = {
      {nested(1), false, {}},
      {nested(127), false, {}},
      {nested(128), false, {}},
      {nested(129), true, into_first_items({}, 128)},
      {nested(100'000), true, into_first_items({}, 128)},
      {R"({"a":)" + nested(127) + "}", false, {}},
      {R"({"a":)" + nested(128) + "}", true, into_first_items({"a"}, 127)},
      {objects, true, JsonPath(128, "k")},
      {R"({"id":1,"args":{"x":)" + nested(100'000) + "}}", true,
       into_first_items({"args", "x"}, 126)},
      {"[0,1," + nested(200, R"("]\"[")") + "]", true, into_first_items({"2"}, 127)},
  };
  for (const Case& c : cases) {
    auto read = read_json(c.text);
    ASSERT_TRUE(read.ok()) << c.text.substr(0, 40) << ": " << read.error();
    EXPECT_EQ(read->too_deep.has_value(), c.cut) << c.text.substr(0, 40);
    if (c.cut && read->too_deep) {
      EXPECT_EQ(*read->too_deep, c.where) << c.text.substr(0, 40);
    }
  }
  // The rest of the message is still read, the id after the deep part too.
  auto call = read_json(R"({"cmd":"x","args":{"x":)" + nested(5000) + R"(,"y":2},"id":17})");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->value["id"], 17);
  EXPECT_EQ(call->value["args"]["y"], 2);
  EXPECT_EQ(call->value["cmd"], "x");
  // A deep part that is not well-formed is no JSON at all.
  for (std::string bad :
       {nested(300).substr(0, 450), "[" + nested(200) + "}", nested(150, "\"open")}) {
    EXPECT_FALSE(read_json(bad).ok()) << bad.substr(0, 40);
  }
  // The limit is the caller's.
  EXPECT_TRUE(read_json(nested(3), 2)->too_deep.has_value());
  EXPECT_FALSE(read_json(nested(2), 2)->too_deep.has_value());
  EXPECT_EQ(too_deep_error(), "JSON nested deeper than 128 levels");
}

TEST(JsonReader, RootMembersKeepTheirTextAsSent) {
  auto read = read_json(R"( { "id" : 1.0 , "n":18446744073709551616,"big":1e400, "s":"\u0041",)"
                        R"( "o":{"id":2}, "id" :  12345678901234567890123 } )");
  ASSERT_TRUE(read.ok()) << read.error();
  auto text = [&](std::string_view key) {
    const JsonMember* member = read->member(key);
    return member ? std::string(member->text) : "(none)";
  };
  EXPECT_EQ(text("id"), "12345678901234567890123");  // the last of two
  EXPECT_EQ(text("n"), "18446744073709551616");
  EXPECT_EQ(text("big"), "1e400");
  EXPECT_EQ(text("s"), R"("\u0041")");
  EXPECT_EQ(text("o"), R"({"id":2})");
  EXPECT_EQ(text("missing"), "(none)");
  EXPECT_EQ(read_json("[1]")->member("0"), nullptr);
  EXPECT_EQ(read->members.size(), 6u);

  // A member with a part cut for its depth says so, wherever the first cut was.
  auto deep = read_json(R"({"a":)" + nested(200) + R"(,"b":1,"c":{"d":)" + nested(200) + "}}");
  ASSERT_TRUE(deep.ok());
  ASSERT_EQ(deep->members.size(), 3u);
  EXPECT_TRUE(deep->member("a")->cut);
  EXPECT_FALSE(deep->member("b")->cut);
  EXPECT_TRUE(deep->member("c")->cut);
}

}  // namespace
}  // namespace lumora::json
