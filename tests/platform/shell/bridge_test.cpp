// The page bridge's wire format and the compiled-in front end.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/app_scheme.hpp"
#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/embedded.hpp"

namespace lumora::platform {
namespace {

TEST(PageMessages, ReadsCallsOfBothKinds) {
  auto invoke = parse_page_message(
      R"({"type":"invoke","id":7,"cmd":"list_channels","args":{"limit":200},"token":"t"})");
  ASSERT_TRUE(invoke.ok()) << invoke.error();
  EXPECT_EQ(invoke->kind, PageMessage::Kind::kInvoke);
  EXPECT_EQ(invoke->id, 7u);
  EXPECT_EQ(invoke->cmd, "list_channels");
  EXPECT_EQ(invoke->args, Json::parse(R"({"limit":200})"));
  EXPECT_EQ(invoke->token, "t");

  auto shell = parse_page_message(R"({"type":"shell","id":1,"cmd":"app.version"})");
  ASSERT_TRUE(shell.ok());
  EXPECT_EQ(shell->kind, PageMessage::Kind::kShell);
  EXPECT_TRUE(shell->args.is_null());
  EXPECT_EQ(shell->token, "");

  // The bootstrap's word that the bridge is installed: no id, no command.
  auto ready = parse_page_message(R"({"type":"ready","token":"t"})");
  ASSERT_TRUE(ready.ok()) << ready.error();
  EXPECT_EQ(ready->kind, PageMessage::Kind::kReady);
  EXPECT_EQ(ready->token, "t");
}

TEST(PageMessages, UnanswerableOnesAreRefused) {
  const char* bad[] = {
      "",
      "not json",
      "[1,2]",
      R"({"id":1,"cmd":"x"})",                    // no type
      R"({"type":"other","id":1,"cmd":"x"})",     // unknown type
      R"({"type":"invoke","cmd":"x"})",           // no id
      R"({"type":"invoke","id":-1,"cmd":"x"})",   // not a call id
      R"({"type":"invoke","id":1.5,"cmd":"x"})",  // not a call id
      R"({"type":"invoke","id":"1","cmd":"x"})",  // not a call id
      R"({"type":"invoke","id":1})",              // no command
      R"({"type":"invoke","id":1,"cmd":["x"]})",  // command not a text
  };
  for (const char* text : bad) EXPECT_FALSE(parse_page_message(text).ok()) << text;
}

std::string invoke_with_args(const std::string& args, const std::string& id = "1") {
  return R"({"type":"invoke","id":)" + id + R"(,"cmd":"list_channels","token":"t","args":)" + args +
         "}";
}

std::string nested(size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(PageMessages, NestingDeeperThanTheLimitIsRefusedWithAnAnswer) {
  // The message itself is one level, "args" another.
  struct Case {
    size_t levels;  // of the array under "args"
    bool refused;
  } cases[] = {{1, false},   {125, false},    {126, false},   {127, true},
               {1000, true}, {100'000, true}, {300'000, true}};
  for (const Case& c : cases) {
    auto message = parse_page_message(invoke_with_args(R"({"x":)" + nested(c.levels) + "}"));
    ASSERT_TRUE(message.ok()) << c.levels << ": " << message.error();
    EXPECT_EQ(message->id, 1u);
    EXPECT_EQ(message->token, "t") << "the token is read, so the answer goes to the top frame";
    EXPECT_EQ(message->refusal.has_value(), c.refused) << c.levels;
    if (c.refused) {
      EXPECT_EQ(*message->refusal, "JSON nested deeper than 128 levels");
    }
  }
  // Refused before its command is looked at, and whatever the kind.
  auto shell =
      parse_page_message(R"({"type":"shell","id":4,"token":"t","args":)" + nested(200) + "}");
  ASSERT_TRUE(shell.ok());
  EXPECT_TRUE(shell->refusal.has_value());
  // An id nested too deep is no id: nothing can be answered.
  EXPECT_FALSE(parse_page_message(R"({"type":"invoke","cmd":"x","id":)" + nested(200) + "}").ok());
}

TEST(PageMessages, TextTheParserOnceRefusedIsReadAndAnswered) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string cmd;
    Json args;
    std::optional<std::string> unreadable_arg;
  } cases[] = {
      {invoke_with_args(R"({"name":"a\ud83d"})"), "list_channels", Json{{"name", "a" + fffd}},
       std::nullopt},
      {invoke_with_args(R"({"name":"\udc00\ud800"})"), "list_channels", Json{{"name", fffd + fffd}},
       std::nullopt},
      {invoke_with_args("{\"name\":\"b\xFF\"}"), "list_channels", Json{{"name", "b" + fffd}},
       std::nullopt},
      {R"({"type":"invoke","id":2,"cmd":"list\ud800","token":"t"})", "list" + fffd, Json(),
       std::nullopt},
      {invoke_with_args(R"({"contentType":"live","limit":1e400})"), "list_channels",
       Json{{"contentType", "live"}, {"limit", nullptr}}, "limit"},
      {invoke_with_args(R"({"a":[1,{"b":-1E999}]})"), "list_channels",
       Json{{"a", {1, {{"b", nullptr}}}}}, "a"},
      {invoke_with_args("1e400"), "list_channels", Json(), "args"},
      // Out of range outside the arguments: nobody reads it.
      {R"({"type":"invoke","id":3,"cmd":"x","token":"t","extra":1e400})", "x", Json(),
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto message = parse_page_message(c.text);
    ASSERT_TRUE(message.ok()) << c.text << ": " << message.error();
    EXPECT_EQ(message->cmd, c.cmd) << c.text;
    EXPECT_EQ(message->args, c.args) << c.text;
    EXPECT_EQ(message->unreadable_arg, c.unreadable_arg) << c.text;
    EXPECT_FALSE(message->refusal.has_value()) << c.text;
  }
  // Ids are the page's own counter, read exactly up to 2^64 - 1.
  auto high = parse_page_message(invoke_with_args("{}", "18446744073709551615"));
  ASSERT_TRUE(high.ok());
  EXPECT_EQ(high->id, 18446744073709551615u);
  EXPECT_FALSE(parse_page_message(invoke_with_args("{}", "18446744073709551616")).ok());
}

TEST(AnswerScripts, ArgumentsAreWrittenByTheJsonWriter) {
  EXPECT_EQ(reply_script(3, true, R"({"b":1,"a":[true,null]})"),
            R"(window.__lumoraShell.takeReply([3,true,{"b":1,"a":[true,null]}]);)")
      << "keys keep their order";
  EXPECT_EQ(reply_script(4, false, R"("Command x not found")"),
            R"(window.__lumoraShell.takeReply([4,false,"Command x not found"]);)");
  // Text that is not JSON never reaches the script as code.
  EXPECT_EQ(reply_script(5, true, "1);alert(1"), "window.__lumoraShell.takeReply([5,true,null]);");
  // Line and paragraph separators are escaped for every script engine.
  EXPECT_EQ(event_script("a\xE2\x80\xA8", "\"\xE2\x80\xA9\""),
            R"(window.__lumoraShell.takeEvent(["a\u2028","\u2029"]);)");
  EXPECT_EQ(event_script("</script>", "null"),
            R"(window.__lumoraShell.takeEvent(["</script>",null]);)");
}

TEST(AnswerScripts, TheWritersTextGoesInAsWritten) {
  OrderedJson value = OrderedJson::object();
  value["name"] = "a\xE2\x80\xA8</script>";
  value["n"] = 5;
  EXPECT_EQ(reply_script(9, true, to_json_text(value)),
            R"(window.__lumoraShell.takeReply([9,true,{"name":"a\u2028</script>","n":5}]);)");
  EXPECT_EQ(channel_script("7", to_json_text(Json{{"step", 1}})),
            R"(window.__lumoraShell.takeChannel([7,{"step":1}]);)");
  EXPECT_EQ(event_script("pip-ready", json_null()),
            R"(window.__lumoraShell.takeEvent(["pip-ready",null]);)");
  // Text of another origin is still written again.
  auto rewritten = rewrite_json("[1,\n 2 ,\"\xE2\x80\xA9\"]");
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(*rewritten, R"([1,2,"\u2029"])");
  EXPECT_FALSE(rewrite_json("{").has_value());
}

// A large value goes in as the writer's text too: the call's one argument is a JSON array of the
// call's values, and nothing in a value's text ends it early.
TEST(AnswerScripts, LargeValuesGoInAsOneJsonArgument) {
  OrderedJson rows = OrderedJson::array();
  for (int i = 0; i < 200; ++i)
    rows.push_back(
        {{"name", "a\"b\\c\")\n\xE2\x80\xA8\xE2\x80\xA9</script>\xC3\xB1 it's ']); x(['"},
         {"id", i}});
  JsonText value = to_json_text(rows);
  struct Case {
    std::string script;
    std::string function;
    OrderedJson arguments;
  };
  const Case cases[] = {
      {reply_script(9, true, value), "takeReply", {9, true, rows}},
      {channel_script("7", value), "takeChannel", {7, rows}},
      {event_script("player-status", value), "takeEvent", {"player-status", rows}},
  };
  for (const Case& c : cases) {
    const std::string prefix = "window.__lumoraShell." + c.function + "(";
    ASSERT_EQ(c.script.rfind(prefix, 0), 0u) << c.script.substr(0, 80);
    ASSERT_EQ(c.script.substr(c.script.size() - 2), ");");
    std::string argument = c.script.substr(prefix.size(), c.script.size() - prefix.size() - 2);
    // One line, holding no separator a script engine would end it at.
    EXPECT_EQ(argument.find('\n'), std::string::npos);
    EXPECT_EQ(argument.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(OrderedJson::parse(argument), c.arguments);
  }
}

// The page reads a number as a double: an id goes bare only while every id of its length is
// exact there (up to 15 digits); a longer one, as 2^53 + 1, goes as its text.
TEST(AnswerScripts, ChannelIdsOfDigitsGoAsNumbers) {
  EXPECT_EQ(channel_script("12", R"({"stage":"lists.stage.live"})"),
            R"(window.__lumoraShell.takeChannel([12,{"stage":"lists.stage.live"}]);)");
  const std::pair<const char*, const char*> cases[] = {
      {"7", "7"},
      {"999999999999999", "999999999999999"},
      {"9007199254740993", R"("9007199254740993")"},
      {"18446744073709551617", R"("18446744073709551617")"},
      {"onProgress", R"("onProgress")"},
      {"-5", R"("-5")"},
      {"1\");x(\"", R"("1\");x(\"")"},
  };
  for (const auto& [id, written] : cases)
    EXPECT_EQ(channel_script(id, "1"),
              std::string("window.__lumoraShell.takeChannel([") + written + ",1]);")
        << id;
}

TEST(Bootstrap, ExposesTheLabelPlatformAndVersion) {
  std::string script = bootstrap_script("pip\"x", "1.0.1", "abc");
  EXPECT_NE(script.find(R"(label: "pip\"x")"), std::string::npos);
  EXPECT_NE(script.find(R"(platform: { profile: "windows", imageBase: "img://localhost/" })"),
            std::string::npos);
  EXPECT_NE(script.find(R"(version: "1.0.1")"), std::string::npos);
  EXPECT_NE(script.find("window.webkit.messageHandlers.lumora.postMessage"), std::string::npos);
  // The ready message goes once the bridge is in place, stamped with the token.
  size_t installed = script.find("window.__lumoraShell = {");
  size_t ready = script.find(R"(JSON.stringify({ type: "ready", token: token }))");
  ASSERT_NE(installed, std::string::npos);
  ASSERT_NE(ready, std::string::npos);
  EXPECT_GT(ready, script.find("};", installed));
}

TEST(Bootstrap, TokensAreFreshAndHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string token = new_bridge_token();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(EventNames, Characters) {
  for (const char* name : {"pip-ready", "player-status", "lumora://close-requested", "a_b"})
    EXPECT_TRUE(is_valid_event_name(name));
  for (const char* name : {"", "a b", "x\"y", "é"}) EXPECT_FALSE(is_valid_event_name(name));
}

TEST(AppScheme, ServesTheCompiledInFrontEnd) {
  AppResponse index = resolve_app_request("localhost", "/");
  ASSERT_EQ(index.status, 200);
  EXPECT_EQ(index.mime, "text/html");
  EXPECT_NE(index.body.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(resolve_app_request("localhost", "/index.html").body, index.body);

  // Every file decompresses to its recorded size with a type by its extension.
  bool script = false;
  for (const EmbeddedFile& file : embedded_files()) {
    AppResponse response = resolve_app_request("localhost", file.path);
    ASSERT_EQ(response.status, 200) << file.path;
    EXPECT_EQ(response.body.size(), file.raw_size);
    if (file.path.ends_with(".js")) {
      script = true;
      EXPECT_EQ(response.mime, "text/javascript");
    }
    if (file.path.ends_with(".css")) {
      EXPECT_EQ(response.mime, "text/css");
    }
    if (file.path.ends_with(".svg")) {
      EXPECT_EQ(response.mime, "image/svg+xml");
    }
  }
  EXPECT_TRUE(script);
}

TEST(AppScheme, AnythingElseIs404) {
  for (const char* path :
       {"/nothing.js", "/../index.html", "/index.html/", "index.html", "/ASSETS"})
    EXPECT_EQ(resolve_app_request("localhost", path).status, 404) << path;
  EXPECT_EQ(resolve_app_request("evil", "/index.html").status, 404);
  EXPECT_EQ(resolve_app_request("", "/index.html").status, 404);
}

TEST(EmbeddedTexts, ConfigurationAndIcon) {
  EXPECT_TRUE(find_embedded_text("shell.json").has_value());
  EXPECT_TRUE(find_embedded_text("permissions.json").has_value());
  auto icon = find_embedded_text("icon.rgba");
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->size(), 4096u) << "32 x 32 RGBA";
  EXPECT_FALSE(find_embedded_text("missing").has_value());
}

}  // namespace
}  // namespace lumora::platform
