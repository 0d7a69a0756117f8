// The compiled-in shell configuration, the permission check, window options and page addresses.
#include <gtest/gtest.h>

#include "platform/shell/config.hpp"

namespace lumora::platform {
namespace {

// The configuration the tests below share, built on the first call. A failed build is reported in
// whichever test calls first; the later ones then see an empty ShellConfig and fail on their own
// values.
const ShellConfig& config() {
  static const ShellConfig built = [] {
    auto result = build_app_context();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // a ShellConfig.
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    return result.ok() ? *result : ShellConfig{};
  }();
  return built;
}

TEST(ShellConfig, IdentityAndTheWindowMain) {
  EXPECT_EQ(config().product_name, "Lumoracast");
  EXPECT_EQ(config().version, "1.0.1");
  EXPECT_EQ(config().identifier, "com.lumoracast.app");
  EXPECT_EQ(config().origin, "app://localhost");
  // Stops the test when the count is wrong, since windows[0] is read next.
  ASSERT_EQ(config().windows.size(), 1u);
  const WindowOptions& main = config().windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Lumoracast");
  EXPECT_EQ(main.width, 1100);
  EXPECT_EQ(main.height, 700);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 500);
  EXPECT_FALSE(main.x.has_value()) << "the system places the window";
  EXPECT_TRUE(main.resizable && main.decorations && main.visible && main.focus);
  // Four flags share one check, so a failure tells that one of them is set but not which.
  EXPECT_FALSE(main.fullscreen || main.maximized || main.always_on_top || main.skip_taskbar);
}

TEST(ShellConfig, ContentSecurityPolicies) {
  // Compared as whole strings, so the order of the directives and the "; " between them count too.
  EXPECT_EQ(config().csp_release,
            "default-src 'self'; connect-src 'self'; img-src 'self' img: data: blob:; "
            "script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "object-src 'none'; base-uri 'self'");
  // Differs from the release policy in two ways: localhost:1420 is added for connections and
  // images, and inline scripts are allowed.
  EXPECT_EQ(config().csp_development,
            "default-src 'self'; connect-src 'self' ws://localhost:1420 http://localhost:1420; "
            "img-src 'self' img: data: blob: http://localhost:1420; "
            "script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; object-src 'none'; base-uri 'self'");
#ifdef LUMORA_DEV_BUILD
  // Compares addresses, not texts: csp() has to return a reference to the field itself. A build
  // compiles just one of the two branches, so each kind of build checks its own choice.
  EXPECT_EQ(&config().csp(), &config().csp_development);
#else
  EXPECT_EQ(&config().csp(), &config().csp_release);
#endif
}

TEST(ShellConfig, TheUpdatePluginsEndpointAndKey) {
  // The build's settings fill the template: an https: server, the endpoint's path, and a key
  // that is either not set or a whole public-key file in Base64.
  ASSERT_EQ(config().updater.endpoints.size(), 1u);
  const std::string& endpoint = config().updater.endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  // The double-brace fields are still in place here, so whoever requests the endpoint has to fill
  // them in first.
  EXPECT_TRUE(endpoint.ends_with("/updates/{{target}}/{{arch}}/{{current_version}}")) << endpoint;
  // An address with a user name before its host would fail here as well, because any '@' counts as
  // a leftover placeholder.
  EXPECT_EQ(endpoint.find('@'), std::string::npos) << "placeholder left: " << endpoint;
  const std::string& pubkey = config().updater.pubkey;
  EXPECT_TRUE(pubkey.empty() || pubkey.size() == 152u) << pubkey;
}

// A call is granted only when command, window label and origin all fit, and the label is
// case-sensitive: "Main" gets nothing. The refused rows matter as much as the granted ones, since
// a grant widened by mistake shows up only there.
TEST(Permissions, GrantsGoByCommandLabelAndOrigin) {
  struct Case {
    const char* command;
    const char* label;
    const char* origin;
    bool granted;
  };
  const Case cases[] = {
      // What the page of "main" uses, and the two calls the suites drive the shell's close
      // paths with (there is no window manager under the virtual display).
      {"window.close", "main", "app://localhost", true},
      {"window.target_close", "main", "app://localhost", true},
      {"window.destroy", "main", "app://localhost", true},
      {"window.target_destroy", "main", "app://localhost", true},
      {"window.set_fullscreen", "main", "app://localhost", true},
      {"window.is_fullscreen", "main", "app://localhost", true},
      {"window.start_dragging", "main", "app://localhost", true},
      {"window.toggle_maximize", "main", "app://localhost", true},
      {"window.create", "main", "app://localhost", true},
      {"window.exists", "main", "app://localhost", true},
      {"app.version", "main", "app://localhost", true},
      {"updater.check", "main", "app://localhost", true},
      {"updater.download_and_install", "main", "app://localhost", true},
      // What the page of "pip" uses: drags, resize handles, its close requests, its events.
      {"window.start_dragging", "pip", "app://localhost", true},
      {"window.start_resize_dragging", "pip", "app://localhost", true},
      {"window.toggle_maximize", "pip", "app://localhost", true},
      {"window.intercept_close", "pip", "app://localhost", true},
      {"event.emit", "pip", "app://localhost", true},
      // Each window gets nothing the other one alone uses.
      {"window.start_resize_dragging", "main", "app://localhost", false},
      {"window.intercept_close", "main", "app://localhost", false},
      {"event.emit", "main", "app://localhost", false},
      {"window.create", "pip", "app://localhost", false},
      {"window.target_destroy", "pip", "app://localhost", false},
      {"window.set_fullscreen", "pip", "app://localhost", false},
      {"app.version", "pip", "app://localhost", false},
      {"updater.check", "pip", "app://localhost", false},
      {"updater.download_and_install", "pip", "app://localhost", false},
      // Not offered: no page uses them.
      {"updater.download", "main", "app://localhost", false},
      {"updater.install", "main", "app://localhost", false},
      {"resources.close", "main", "app://localhost", false},
      {"window.set_size", "main", "app://localhost", false},
      {"window.set_position", "main", "app://localhost", false},
      {"window.set_always_on_top", "pip", "app://localhost", false},
      {"event.emit_to", "main", "app://localhost", false},
      // Other labels and origins get nothing.
      {"app.version", "other", "app://localhost", false},
      {"updater.check", "other", "app://localhost", false},
      {"updater.download_and_install", "main", "http://localhost:1420", false},
      {"app.version", "Main", "app://localhost", false},
      {"app.version", "main", "http://localhost:1420", false},
      {"app.version", "main", "https://example.com", false},
      {"app.version", "main", "", false},
  };
  // EXPECT lets the loop go on after a mismatch, so one run lists every wrong row by its command,
  // label and origin.
  for (const auto& c : cases)
    EXPECT_EQ(is_granted(config(), c.command, c.label, c.origin), c.granted)
        << c.command << " " << c.label << " " << c.origin;
}

TEST(Origins, OfAbsoluteAddresses) {
  // The origin ends at the first '/' or '?' after the host, or at the end of the text, and keeps a
  // port. An address with a user part, or without a host, gives "", and the permission table above
  // shows that an empty origin is granted nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"app://localhost/index.html", "app://localhost"},
      {"app://localhost", "app://localhost"},
      {"app://localhost?x", "app://localhost"},
      {"app://localhost.evil.com/index.html", "app://localhost.evil.com"},
      {"app://user@localhost/", ""},
      {"https://example.com:8443/a", "https://example.com:8443"},
      {"about:blank", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

TEST(PageAddress, OnlyOurOwnPages) {
  // A relative address is placed under the configured origin, with or without its leading slash,
  // and keeps its query. A full address that already has this origin comes back unchanged.
  const std::pair<const char*, const char*> allowed[] = {
      {"index.html", "app://localhost/index.html"},
      {"/index.html", "app://localhost/index.html"},
      {"assets/page.html?x=1", "app://localhost/assets/page.html?x=1"},
      {"app://localhost/index.html", "app://localhost/index.html"},
  };
  for (const auto& [url, address] : allowed) {
    auto result = page_address(config(), url);
    ASSERT_TRUE(result.ok()) << url;
    EXPECT_EQ(*result, address);
  }
  for (const char* url : {"https://example.com/", "app://localhost.evil/", "app://localhostx/",
                          "javascript:alert(1)", "data:text/html,hi", "file:///etc/passwd"}) {
    auto result = page_address(config(), url);
    EXPECT_FALSE(result.ok()) << url;
  }
}

TEST(WindowOptions, ThePipOptionsOfThePage) {
  Json options = Json::parse(R"({"url":"index.html","title":"Lumoracast","width":440,
    "height":300,"minWidth":280,"minHeight":180,"x":1456,"y":692,"resizable":true,
    "decorations":false,"transparent":false,"alwaysOnTop":true,"skipTaskbar":true,
    "shadow":true,"focus":false})");
  // The label is passed beside the JSON and not read from it.
  auto parsed = parse_window_options("pip", options);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->label, "pip");
  EXPECT_EQ(parsed->width, 440);
  EXPECT_EQ(parsed->height, 300);
  EXPECT_EQ(parsed->min_width, 280);
  EXPECT_EQ(parsed->min_height, 180);
  // x is an optional, and an empty one never equals a number, so this checks that the position is
  // present as well as its value.
  EXPECT_EQ(parsed->x, 1456);
  EXPECT_EQ(parsed->y, 692);
  EXPECT_FALSE(parsed->decorations);
  EXPECT_TRUE(parsed->always_on_top);
  EXPECT_TRUE(parsed->skip_taskbar);
  EXPECT_FALSE(parsed->focus);
}

TEST(WindowOptions, WrongTypesAreRefused) {
  // Each text breaks one rule: a string for a number, a number for a flag, a coordinate far out of
  // range, a number for the title, a width of zero, and an array in place of the object. None of
  // them falls back to a default.
  const char* bad[] = {R"({"width":"440"})", R"({"decorations":0})", R"({"x":1e300})",
                       R"({"title":5})",     R"({"width":0})",       R"([])"};
  for (const char* text : bad)
    EXPECT_FALSE(parse_window_options("pip", Json::parse(text)).ok()) << text;
  // Absent and null take the defaults; fractions are rounded.
  auto defaults = parse_window_options("pip", Json::parse(R"({"width":null,"height":300.6})"));
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->width, 800);
  // 300.6 becomes 301; cutting off the fraction would give 300.
  EXPECT_EQ(defaults->height, 301);
  EXPECT_TRUE(defaults->decorations);
}

TEST(WindowLabels, Characters) {
  for (const char* label : {"main", "pip", "a-b_c:d/e", "X9"}) EXPECT_TRUE(is_valid_label(label));
  // "pip\n" is a valid label but for its last character, which a pattern that tolerates a final
  // line break would miss.
  for (const char* label : {"", "a b", "pip\n", "é", "<script>"})
    EXPECT_FALSE(is_valid_label(label));
  // Made of an allowed letter only, so it is the length of 65 that gets it refused.
  EXPECT_FALSE(is_valid_label(std::string(65, 'a')));
}

TEST(ShellConfig, BrokenTextsAreReported) {
  // The first text is the shell configuration and the second the permissions; a fault in either
  // fails the whole parse.
  EXPECT_FALSE(parse_shell_config("{", "{}").ok());
  EXPECT_FALSE(parse_shell_config(R"({"version":"1","origin":"app://x"})", R"({"grants":5})").ok());
  auto missing_origin = parse_shell_config(R"({"version":"1","origin":"app://x",
    "security":{"csp":{"release":[],"development":[]}}})",
                                           R"({"grants":[{"windows":["main"],"commands":[]}]})");
  EXPECT_FALSE(missing_origin.ok()) << "a grant without origin would match every page";
  // Each row puts a wrong type in one place: the updater itself, its endpoints, an entry of that
  // list, and the key.
  for (const char* updater : {R"("updater":[])", R"("updater":{"endpoints":"https://u"})",
                              R"("updater":{"endpoints":[1]})", R"("updater":{"pubkey":7})"}) {
    // The first piece ends in a comma and the last one begins with one, so a row has to be exactly
    // one complete member. What surrounds it stays the same from row to row.
    std::string shell = std::string(R"({"version":"1","origin":"app://x",)") + updater +
                        R"(,"security":{"csp":{"release":[],"development":[]}}})";
    EXPECT_FALSE(parse_shell_config(shell, R"({"grants":[]})").ok()) << updater;
  }
}

}  // namespace
}  // namespace lumora::platform
