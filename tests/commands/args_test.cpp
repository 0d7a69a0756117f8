/*
 * Reads single arguments of a command call through Args and checks that each reader gives either
 * the typed value or an error sentence. The table test goes through read(), which builds a
 * CallBody and an Args for one row, calls the reader for the row's kind and flattens its result to
 * one string, so a single loop covers readers with different result types. The other tests call
 * Args directly, for the full error wording, bodies of raw bytes, channel objects and texts with
 * invalid bytes.
 */
#include "commands/args.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumora::commands {
namespace {

// Each enumerator stands for one reader of Args. read() and the raw bytes test each switch over
// all of them, and that test also lists them in its loop, so a new kind has to be added in all
// three places.
enum class Kind { Integer, OptInteger, Text, OptText, Number, OptNumber, Boolean };

// One row: the kind read under "k" from body; expect either the value's JSON text ("absent"
// for an absent optional) or a piece of the error reason.
struct Case {
  // Selects the reader, and with it the result type that read() has to flatten.
  Kind kind;
  std::string body;  // the call's JSON body
  // Compared in full, but only when error is empty; the rows that expect an error leave it empty.
  std::string value;
  // Also chooses the check: an empty text means the read must succeed, so a row that expects a
  // failure needs a non-empty piece here.
  std::string error;
};

// The value read, as JSON text, or "error: <text>".
std::string read(Kind kind, const Json& body) {
  app::CallBody call_body(body);
  Args args("list_channels", call_body);
  // Generic because the readers return results of different types; the body is compiled once for
  // each of them.
  auto show = [](const auto& result) -> std::string {
    if (!result.ok()) return "error: " + result.error();
    using V = std::decay_t<decltype(result.value())>;
    // Decided at compile time: the branch not taken is discarded, so the dereference below is
    // never compiled for a plain int64_t, double or bool.
    if constexpr (std::is_same_v<V, std::optional<int64_t>> ||
                  std::is_same_v<V, std::optional<std::string>> ||
                  std::is_same_v<V, std::optional<double>>) {
      // Tests whether the optional holds something, not what it holds: {"k":0} shows as 0 and
      // {"k":""} as two quotes, and neither as absent.
      return result.value() ? to_json_text(Json(*result.value())).str() : "absent";
    } else {
      // JSON text keeps the types apart: the text live shows with its quotes, and the integer 1
      // read as a number shows as 1.0.
      return to_json_text(Json(result.value()));
    }
  };
  switch (kind) {
    case Kind::Integer:
      return show(args.integer("k"));
    case Kind::OptInteger:
      return show(args.opt_integer("k"));
    case Kind::Text:
      return show(args.text("k"));
    case Kind::OptText:
      return show(args.opt_text("k"));
    case Kind::Number:
      return show(args.number("k"));
    case Kind::OptNumber:
      return show(args.opt_number("k"));
    case Kind::Boolean:
      return show(args.boolean("k"));
  }
  // Every enumerator returns above; this only keeps the function from running off its end for a
  // value outside the enum.
  return "";
}

TEST(ArgumentKinds, AcceptExactlyTheirJsonValues) {
  // The integer rows sit on both sides of each limit. 9223372036854775807 is the largest int64_t;
  // one more still parses, as an unsigned integer, and is an invalid value. One below the smallest
  // int64_t fits neither integer type, so the parser makes it a double and the reason speaks of a
  // floating point type instead. 200.0 and 2e2 are whole numbers but are refused too, since the
  // way the number is written decides its type.
  const Case cases[] = {
      // 64-bit integers.
      {Kind::Integer, R"({"k":200})", "200", ""},
      {Kind::Integer, R"({"k":-1})", "-1", ""},
      {Kind::Integer, R"({"k":9223372036854775807})", "9223372036854775807", ""},
      {Kind::Integer, R"({"k":-9223372036854775808})", "-9223372036854775808", ""},
      {Kind::Integer, R"({"k":9223372036854775808})", "",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {Kind::Integer, R"({"k":18446744073709551615})", "", "invalid value: integer"},
      {Kind::Integer, R"({"k":-9223372036854775809})", "", "invalid type: floating point"},
      {Kind::Integer, R"({"k":200.0})", "", "invalid type: floating point `200.0`, expected i64"},
      {Kind::Integer, R"({"k":2e2})", "", "invalid type: floating point"},
      {Kind::Integer, R"({"k":5.5})", "", "invalid type: floating point `5.5`"},
      {Kind::Integer, R"({"k":"200"})", "", "invalid type: string \"200\", expected i64"},
      {Kind::Integer, R"({"k":true})", "", "invalid type: boolean `true`"},
      {Kind::Integer, R"({"k":[1]})", "", "invalid type: array"},
      {Kind::Integer, R"({"k":{}})", "", "invalid type: object"},
      {Kind::Integer, R"({"k":null})", "", "invalid type: null, expected i64"},
      {Kind::Integer, R"({})", "", "missing required key"},
      {Kind::Integer, R"({"K":1})", "", "missing required key"},  // keys compare exactly
      {Kind::Integer, R"([1])", "", "missing required key"},      // not an object
      // Optional integers: null and absent are absent.
      {Kind::OptInteger, R"({"k":null})", "absent", ""},
      {Kind::OptInteger, R"({})", "absent", ""},
      {Kind::OptInteger, R"("text")", "absent", ""},
      {Kind::OptInteger, R"({"k":0})", "0", ""},
      {Kind::OptInteger, R"({"k":200.0})", "", "floating point"},
      {Kind::OptInteger, R"({"k":"200"})", "", "invalid type: string"},
      {Kind::OptInteger, R"({"k":9223372036854775808})", "", "invalid value"},
      // Texts.
      {Kind::Text, R"({"k":"live"})", "\"live\"", ""},
      {Kind::Text, R"({"k":""})", "\"\"", ""},
      {Kind::Text, R"({"k":null})", "", "invalid type: null, expected a string"},
      {Kind::Text, R"({"k":5})", "", "invalid type: integer `5`, expected a string"},
      {Kind::Text, R"({})", "", "missing required key"},
      // Optional texts: "" is present.
      {Kind::OptText, R"({"k":""})", "\"\"", ""},
      {Kind::OptText, R"({"k":null})", "absent", ""},
      {Kind::OptText, R"({})", "absent", ""},
      {Kind::OptText, R"({"k":false})", "", "invalid type: boolean `false`"},
      // Numbers of the synchronous commands take any JSON number.
      {Kind::Number, R"({"k":1})", "1.0", ""},
      {Kind::Number, R"({"k":2.5})", "2.5", ""},
      {Kind::Number, R"({"k":null})", "", "invalid type: null, expected f64"},
      {Kind::Number, R"({"k":"1"})", "", "invalid type: string"},
      {Kind::OptNumber, R"({"k":null})", "absent", ""},
      {Kind::OptNumber, R"({"k":-3})", "-3.0", ""},
      // Booleans.
      {Kind::Boolean, R"({"k":true})", "true", ""},
      {Kind::Boolean, R"({"k":1})", "", "invalid type: integer `1`, expected a boolean"},
      {Kind::Boolean, R"({"k":null})", "", "invalid type: null"},
  };
  for (const Case& c : cases) {
    std::string got = read(c.kind, Json::parse(c.body));
    if (c.error.empty()) {
      EXPECT_EQ(got, c.value) << c.body;
    } else {
      // Checked apart from the reason, so that a value which happens to contain the expected piece
      // does not pass as an error.
      EXPECT_NE(got.find("error: "), std::string::npos) << c.body << " gave " << got;
      EXPECT_NE(got.find(c.error), std::string::npos) << c.body << " gave " << got;
    }
  }
}

TEST(ArgumentKinds, ErrorsNameTheKeyTheCommandAndTheReason) {
  app::CallBody body(Json::parse(R"({"limit":"200"})"));
  Args args("list_channels", body);
  // An optional reader forgives null and a missing key but not a wrong type: the text "200" is not
  // converted to 200.
  auto limit = args.opt_integer("limit");
  ASSERT_FALSE(limit.ok());
  EXPECT_EQ(limit.error(),
            "invalid args `limit` for command `list_channels`: invalid type: string \"200\", "
            "expected i64");
  // The same Args serves a second read after a failed one; the new error speaks only of its own
  // key.
  auto missing = args.text("contentType");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `contentType` for command `list_channels`: missing required key");
}

TEST(ArgumentKinds, RawBytesAreAnErrorForEveryKind) {
  app::CallBody raw_body(app::RawBody{"bytes"});
  // The optional kinds are in the list on purpose: a JSON body without the key gives them an
  // absent value, but raw bytes must give them an error.
  for (Kind kind : {Kind::Integer, Kind::OptInteger, Kind::Text, Kind::OptText, Kind::Number,
                    Kind::OptNumber, Kind::Boolean}) {
    Args raw("list_channels", raw_body);
    // Called on the spot, so that got is set from a switch whose cases each hold a result of
    // another type. A read that wrongly succeeds gives an empty text, which fails the comparison
    // below.
    std::string got = [&] {
      switch (kind) {
        case Kind::OptInteger: {
          auto r = raw.opt_integer("k");
          return r.ok() ? std::string() : r.error();
        }
        case Kind::OptText: {
          auto r = raw.opt_text("k");
          return r.ok() ? std::string() : r.error();
        }
        case Kind::Integer: {
          auto r = raw.integer("k");
          return r.ok() ? std::string() : r.error();
        }
        case Kind::Text: {
          auto r = raw.text("k");
          return r.ok() ? std::string() : r.error();
        }
        case Kind::Number: {
          auto r = raw.number("k");
          return r.ok() ? std::string() : r.error();
        }
        case Kind::OptNumber: {
          auto r = raw.opt_number("k");
          return r.ok() ? std::string() : r.error();
        }
        case Kind::Boolean: {
          auto r = raw.boolean("k");
          return r.ok() ? std::string() : r.error();
        }
      }
      return std::string();
    }();
    EXPECT_EQ(got,
              "invalid args `k` for command `list_channels`: the call carries raw bytes instead "
              "of a JSON object");
  }
  // A command can still recognise the raw body through raw(), although every typed read of it
  // fails.
  EXPECT_TRUE(Args("list_channels", raw_body).raw());
}

TEST(ArgumentKinds, ChannelObjectGivesItsId) {
  app::CallBody body(Json::parse(
      R"({"onProgress":{"__channel__":"onProgress"},"n":{"__channel__":7},"bad":"x"})"));
  // The three members cover a text id, a numeric id and a value that is no channel object.
  Args args("add_m3u_url", body);
  EXPECT_EQ(args.channel("onProgress").value(), "onProgress");
  // A numeric id comes back as decimal text: 7 becomes "7".
  EXPECT_EQ(args.channel("n").value(), "7");
  EXPECT_FALSE(args.channel("bad").ok());
  EXPECT_FALSE(args.channel("missing").ok());
}

TEST(ArgumentKinds, TextsWithBadBytesArriveRepaired) {
  Json body = Json::object();
  // Set directly because Json::parse refuses a text with the byte FF. The escape ends before z,
  // which is no hexadecimal digit.
  body["k"] = std::string("a\xFFz");  // a value a transport built from bytes, not parsed
  app::CallBody call_body(body);
  Args args("rename_playlist", call_body);
  // The single byte FF is replaced by U+FFFD, which takes three bytes in UTF-8, so the text grows
  // from three bytes to five while its neighbours stay.
  EXPECT_EQ(args.text("k").value(), "a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace lumora::commands
