// The page bridge's wire format and the compiled-in front end.
#include <gtest/gtest.h>

#include <set>
#include <string>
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

TEST(AnswerScripts, ArgumentsAreWrittenByTheJsonWriter) {
  EXPECT_EQ(reply_script(3, true, R"({"b":1,"a":[true,null]})"),
            R"(window.__lumoraShell.onReply(3,true,{"b":1,"a":[true,null]});)")
      << "keys keep their order";
  EXPECT_EQ(reply_script(4, false, R"("Command x not found")"),
            R"(window.__lumoraShell.onReply(4,false,"Command x not found");)");
  // Text that is not JSON never reaches the script as code.
  EXPECT_EQ(reply_script(5, true, "1);alert(1"), "window.__lumoraShell.onReply(5,true,null);");
  // Line and paragraph separators are escaped for every script engine.
  EXPECT_EQ(event_script("a\xE2\x80\xA8", "\"\xE2\x80\xA9\""),
            R"(window.__lumoraShell.onEvent("a\u2028","\u2029");)");
  EXPECT_EQ(event_script("</script>", "null"),
            R"(window.__lumoraShell.onEvent("</script>",null);)");
}

TEST(AnswerScripts, TheWritersTextGoesInAsWritten) {
  OrderedJson value = OrderedJson::object();
  value["name"] = "a\xE2\x80\xA8</script>";
  value["n"] = 5;
  EXPECT_EQ(reply_script(9, true, to_json_text(value)),
            R"(window.__lumoraShell.onReply(9,true,{"name":"a\u2028</script>","n":5});)");
  EXPECT_EQ(channel_script("7", to_json_text(Json{{"step", 1}})),
            R"(window.__lumoraShell.onChannel(7,{"step":1});)");
  EXPECT_EQ(event_script("pip-ready", json_null()),
            R"(window.__lumoraShell.onEvent("pip-ready",null);)");
  // Text of another origin is still written again.
  auto rewritten = rewrite_json("[1,\n 2 ,\"\xE2\x80\xA9\"]");
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(*rewritten, R"([1,2,"\u2029"])");
  EXPECT_FALSE(rewrite_json("{").has_value());
}

TEST(AnswerScripts, ChannelIdsOfDigitsGoAsNumbers) {
  EXPECT_EQ(channel_script("12", R"({"stage":"lists.stage.live"})"),
            R"(window.__lumoraShell.onChannel(12,{"stage":"lists.stage.live"});)");
  EXPECT_EQ(channel_script("onProgress", "1"),
            R"(window.__lumoraShell.onChannel("onProgress",1);)");
  EXPECT_EQ(channel_script("1\");x(\"", "1"), R"(window.__lumoraShell.onChannel("1\");x(\"",1);)");
}

TEST(Bootstrap, ExposesTheLabelPlatformAndVersion) {
  std::string script = bootstrap_script("pip\"x", "1.0.1", "abc");
  EXPECT_NE(script.find(R"(label: "pip\"x")"), std::string::npos);
  EXPECT_NE(script.find(R"(platform: { profile: "windows", imageBase: "img://localhost/" })"),
            std::string::npos);
  EXPECT_NE(script.find(R"(version: "1.0.1")"), std::string::npos);
  EXPECT_NE(script.find("window.webkit.messageHandlers.lumora.postMessage"), std::string::npos);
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
