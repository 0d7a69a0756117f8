// handle_page_message with a fake host: the window's token, our own origin and the permission
// list decide what is answered, and a call carries the posting window's label.
#include "platform/shell/page_bridge.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform {
namespace {

constexpr std::uint64_t kMainView = 1;
constexpr std::uint64_t kPipView = 2;
// FakeHost never adds this id to its windows, so window() finds nothing for it, as for a view
// closed before its message came.
constexpr std::uint64_t kGoneView = 3;

// Stands in for the shell by recording, not acting: each override appends its arguments to a list,
// and the tests read the lists to see which way a message went. The lists only grow, so a test
// that counts from zero needs a fresh host.
class FakeHost final : public PageHost {
 public:
  FakeHost() {
    // The grants and refusals expected below rest on this built config, not on a list made for the
    // test. Changing what a window label may call can change their outcome.
    auto config = build_app_context();
    EXPECT_TRUE(config.ok()) << config.error();
    config_ = std::move(config).value();
    // Both windows open on the same origin, so in the token cases the origin cannot be what tells
    // them apart.
    windows_[kMainView] = PageWindow{"main", "main-token", "app://localhost/index.html"};
    windows_[kPipView] = PageWindow{"pip", "pip-token", "app://localhost/index.html#pip"};
  }

  struct Answer {
    std::uint64_t view_id;
    std::uint64_t id;
    bool ok;
    std::string json;
  };
  struct ShellRun {
    std::uint64_t view_id;
    std::uint64_t id;
    std::string cmd;
    Json args;
  };
  struct Dispatched {
    std::uint64_t view_id;
    std::uint64_t id;
    app::CommandCall call;
  };

  const ShellConfig& config() const override { return config_; }
  std::optional<PageWindow> window(std::uint64_t view_id) override {
    auto it = windows_.find(view_id);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
  }
  void reply(std::uint64_t view_id, std::uint64_t id, bool ok, JsonText value) override {
    answers.push_back({view_id, id, ok, std::move(value).str()});
  }
  void run_shell_command(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
                         const Json& args) override {
    shell_runs.push_back({view_id, id, cmd, args});
  }
  void dispatch(std::uint64_t view_id, std::uint64_t id, app::CommandCall call) override {
    dispatched.push_back({view_id, id, std::move(call)});
  }
  void bridge_ready(std::uint64_t view_id) override { ready.push_back(view_id); }

  // Changes the page but keeps the label and token, so a case can vary the origin alone. The view
  // must already have a window: operator[] would otherwise create one with an empty label and
  // token, and window() would start to find it.
  void navigate(std::uint64_t view_id, std::string uri) { windows_[view_id].uri = std::move(uri); }
  // Everything the bridge did, one of each kind counted.
  size_t handled() const { return answers.size() + shell_runs.size() + dispatched.size(); }

  std::vector<Answer> answers;
  std::vector<ShellRun> shell_runs;
  std::vector<Dispatched> dispatched;
  std::vector<std::uint64_t> ready;

 private:
  ShellConfig config_;
  std::map<std::uint64_t, PageWindow> windows_;
};

// Builds a call with the fixed id 5, which the refusal test expects back. An empty token leaves
// the key out altogether. Nothing is escaped, so the parts must already be fit for a JSON string,
// and extra must begin with its own comma.
std::string message(const std::string& token, const std::string& type = "invoke",
                    const std::string& cmd = "list_playlists", const std::string& extra = "") {
  std::string text = R"({"type":")" + type + R"(","id":5,"cmd":")" + cmd + R"(","args":{})";
  if (!token.empty()) text += R"(,"token":")" + token + "\"";
  // Because extra comes last, an "args" in it follows the empty one already written. The tests
  // that pass arguments this way rely on the later key winning.
  return text + extra + "}";
}

TEST(PageBridge, OnlyTheWindowsOwnTokenIsAnswered) {
  struct Case {
    std::uint64_t view_id;
    std::string text;
    // True when the message has one effect of whichever kind, a dispatch, a shell run or a reply;
    // the case does not say which.
    bool answered;
  } cases[] = {
      {kMainView, message("main-token"), true},
      {kPipView, message("pip-token"), true},
      {kMainView, message(""), false},           // no token: a frame without the bridge
      {kMainView, message("pip-token"), false},  // another window's token
      {kPipView, message("main-token"), false},
      {kMainView, message("MAIN-TOKEN"), false},  // exact bytes
      {kMainView, message("main-token "), false},
      {kMainView, R"({"type":"invoke","id":5,"cmd":"x","token":5})", false},  // not a text
      {kMainView, message("main-token", "shell", "app.version"), true},
      {kMainView, message("other", "shell", "app.version"), false},
      {kGoneView, message("main-token"), false},  // the view is gone
      {kMainView, "not json", false},
      {kMainView, R"({"type":"invoke","cmd":"x","token":"main-token"})", false},  // no id
  };
  for (const Case& c : cases) {
    FakeHost host;
    handle_page_message(host, c.view_id, c.text);
    // A message that fails here is dropped in silence: 0 also rules out an error reply, unlike the
    // refusals further down, which are answered.
    EXPECT_EQ(host.handled(), c.answered ? 1u : 0u) << c.view_id << " " << c.text;
  }
}

// The bootstrap's ready message marks the bridge of the window whose token it carries, on our own
// pages only, and gets no answer.
TEST(PageBridge, TheReadyMessageMarksTheBridgeOfOurOwnPagesOnly) {
  struct Case {
    const char* what;
    std::uint64_t view_id;
    std::string text;
    const char* uri;  // where the window is; null: where it opened
    bool ready;
  } cases[] = {
      {"main's own", kMainView, R"({"type":"ready","token":"main-token"})", nullptr, true},
      {"pip's own", kPipView, R"({"type":"ready","token":"pip-token"})", nullptr, true},
      {"another window's token", kMainView, R"({"type":"ready","token":"pip-token"})", nullptr,
       false},
      {"no token", kMainView, R"({"type":"ready"})", nullptr, false},
      {"a view that is gone", kGoneView, R"({"type":"ready","token":"main-token"})", nullptr,
       false},
      {"a page of another origin", kMainView, R"({"type":"ready","token":"main-token"})",
       "https://example.com/", false},
  };
  for (const Case& c : cases) {
    FakeHost host;
    if (c.uri) host.navigate(c.view_id, c.uri);
    handle_page_message(host, c.view_id, c.text);
    // Comparing the whole list checks the view id and also that the bridge was marked once, not
    // twice.
    EXPECT_EQ(host.ready,
              c.ready ? std::vector<std::uint64_t>{c.view_id} : std::vector<std::uint64_t>{})
        << c.what;
    EXPECT_EQ(host.handled(), 0u) << c.what;
  }
}

TEST(PageBridge, ACallCarriesThePostingWindowsLabelNeverThePages) {
  FakeHost host;
  // The page claims to be main in both "window" and "label", yet posts from pip's view. The label
  // must come from the host's window for that view id.
  handle_page_message(host, kPipView,
                      R"({"type":"invoke","id":9,"cmd":"list_channels","token":"pip-token",)"
                      R"("window":"main","label":"main","args":{"contentType":"live"}})");
  ASSERT_EQ(host.dispatched.size(), 1u);
  const auto& sent = host.dispatched[0];
  EXPECT_EQ(sent.view_id, kPipView);
  EXPECT_EQ(sent.id, 9u);
  EXPECT_EQ(sent.call.window, "pip");
  EXPECT_EQ(sent.call.command, "list_channels");
  EXPECT_EQ(std::get<Json>(sent.call.body), Json({{"contentType", "live"}}));
  EXPECT_FALSE(sent.call.unreadable_arg.has_value());

  // No arguments are an empty object; an unreadable number names its argument.
  FakeHost other;
  handle_page_message(other, kMainView,
                      R"({"type":"invoke","id":1,"cmd":"cancel_add","token":"main-token"})");
  // 1e400 is past the largest double, about 1.8e308. The call is still dispatched, with the
  // argument's name in unreadable_arg, whereas a shell command with such a number is refused by
  // the bridge itself.
  handle_page_message(
      other, kMainView,
      message("main-token", "invoke", "list_channels", R"(,"args":{"limit":1e400})"));
  ASSERT_EQ(other.dispatched.size(), 2u);
  EXPECT_EQ(std::get<Json>(other.dispatched[0].call.body), Json::object());
  EXPECT_EQ(other.dispatched[1].call.unreadable_arg, "limit");
}

TEST(PageBridge, RefusalsAreAnsweredToTheCallersId) {
  struct Case {
    std::uint64_t view_id;
    std::string uri;  // the page the window shows
    std::string text;
    std::string error;
  } cases[] = {
      {kMainView, "http://127.0.0.1:8000/", message("main-token"),
       "calls are allowed only from the program's own pages"},
      {kMainView, "app://localhost.evil/", message("main-token", "shell", "app.version"),
       "calls are allowed only from the program's own pages"},
      {kMainView, "app://localhost/", message("main-token", "shell", "event.emit_to"),
       "event.emit_to not allowed for window main"},
      {kPipView, "app://localhost/", message("pip-token", "shell", "window.nothing"),
       "window.nothing not allowed for window pip"},
      {kPipView, "app://localhost/", message("pip-token", "shell", "updater.check"),
       "updater.check not allowed for window pip"},
      {kMainView, "app://localhost/",
       message("main-token", "shell", "window.create", R"(,"args":{"w":-1e999})"),
       "invalid args `w` for command `window.create`: number out of range"},
      {kMainView, "app://localhost/",
       R"({"type":"invoke","id":5,"token":"main-token","args":)" + std::string(200, '[') +
           std::string(200, ']') + "}",
       "JSON nested deeper than 128 levels"},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.navigate(c.view_id, c.uri);
    handle_page_message(host, c.view_id, c.text);
    // Stops the test here on a wrong count, because answers[0] is read below.
    ASSERT_EQ(host.answers.size(), 1u) << c.text;
    EXPECT_EQ(host.handled(), 1u) << c.text << ": refused calls run nothing";
    EXPECT_EQ(host.answers[0].view_id, c.view_id);
    EXPECT_EQ(host.answers[0].id, 5u);
    EXPECT_FALSE(host.answers[0].ok);
    // The error travels as a JSON string, so it is parsed before comparing and its quoting does
    // not matter.
    EXPECT_EQ(Json::parse(host.answers[0].json), Json(c.error)) << c.text;
  }
}

// The counterpart of the refusals: pip may not call updater.check, but this command is granted to
// it.
TEST(PageBridge, GrantedShellCommandsRunForTheirWindow) {
  FakeHost host;
  handle_page_message(host, kPipView,
                      message("pip-token", "shell", "window.start_resize_dragging",
                              R"(,"args":{"direction":"East"})"));
  ASSERT_EQ(host.shell_runs.size(), 1u);
  EXPECT_EQ(host.shell_runs[0].view_id, kPipView);
  EXPECT_EQ(host.shell_runs[0].id, 5u);
  EXPECT_EQ(host.shell_runs[0].cmd, "window.start_resize_dragging");
  // The bridge only hands the command over. A reply from it as well would settle the call before
  // the host had run anything.
  EXPECT_TRUE(host.answers.empty());
  EXPECT_TRUE(host.dispatched.empty());
}

}  // namespace
}  // namespace lumora::platform
