// The player and video-window commands through the dispatcher, with fake windows, surface,
// player verbs and bridge: what each asks of them, and the placement's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/recording_call.hpp"
#include "mpv/stream_address.hpp"
#include "playback/fakes.hpp"
#include "playback/playback.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::playback {
namespace {

using testing::make_call;
using testing::Reply;
using testplay::FakeBridge;
using testplay::FakePlayer;
using testplay::FakeSurface;
using testplay::FakeWindows;
using testplay::PlayerLog;
using Calls = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kWait = std::chrono::seconds(10);

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& state = playback();
    state.windows = &windows;
    state.video_surface = surface;
    state.bridge = std::make_unique<FakeBridge>();
    bridge = static_cast<FakeBridge*>(state.bridge.get());
    state.mpv.make_player =
        [this](const app::PlayerSetup& setup) -> Result<std::unique_ptr<app::Player>> {
      {
        std::lock_guard lock(log->mutex);
        log->setups.push_back(setup);
      }
      if (factory_error) return Err(*factory_error);
      return std::unique_ptr<app::Player>(std::make_unique<FakePlayer>(log, refuse, refusal));
    };
    install_player(state);
  }
  void TearDown() override { EXPECT_TRUE(playback().mpv.workers.wait_idle(kWait)); }

  app::AppState& app() { return test.app(); }
  app::PlaybackState& playback() { return test.app().playback; }
  Reply call(const std::string& command, const Json& args, const std::string& window = "main") {
    auto t = make_call(command, args, window);
    EXPECT_TRUE(commands::dispatch_command(app(), std::move(t.call)));
    auto reply = t.resolver->now();  // every one of them replies before dispatch returns
    EXPECT_TRUE(reply.has_value()) << command;
    return reply.value_or(Reply{false, "\"no reply\""});
  }
  Reply play(const std::string& url = "http://127.0.0.1:1/a.ts", Json start = nullptr) {
    return call("play_url", {{"url", url}, {"start", start}});
  }
  void use_proxy(const std::string& scheme) {
    proxy::ProxyConfig config;
    config.enabled = true;
    config.scheme = scheme;
    config.host = " 127.0.0.1 ";
    config.port = 1080;
    proxy::set_proxy_config(app().proxy, config);
  }

  testing::TestApp test;
  FakeWindows windows;
  std::shared_ptr<FakeSurface> surface = std::make_shared<FakeSurface>();
  std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
  FakeBridge* bridge = nullptr;
  std::set<std::string> refuse;      // verbs the players refuse
  std::string refusal = "Raw(-10)";  // with this text
  std::optional<std::string> factory_error;
};

TEST(PlacementArithmetic, ScalesRoundsAndSaturates) {
  app::InnerSize tall{1600, 1000};
  EXPECT_EQ(placement_scale(tall, 2.0, 800), 1.25);
  EXPECT_EQ(placement_scale(tall, 2.0, 0), 1000.0);  // vh below 1 counts as 1
  EXPECT_EQ(placement_scale(tall, 2.0, -5), 1000.0);
  EXPECT_EQ(placement_scale(tall, 2.0, kNaN), 1000.0);
  EXPECT_EQ(placement_scale(app::InnerSize{10, 0}, 2.0, 800), 2.0);  // height 0: the factor
  EXPECT_EQ(placement_scale(Err("gone"), 1.5, 800), 1.5);
  EXPECT_EQ(placement_scale(Err("gone"), Err("gone"), 800), 1.0);

  struct Case {
    double x, y, w, h, scale;
    app::VideoRect rect;
  } cases[] = {
      {10, 20, 300.4, 200, 1.25, {7, 13, 25, 376, 250}},  // 12.5 -> 13, 375.5 -> 376
      {-10, -20, 0, 0, 1.25, {7, -13, -25, 1, 1}},        // -12.5 -> -13; at least 1 by 1
      {-10000, 0, 640, 360, 1.5, {7, -15000, 0, 960, 540}},
      {3e9, -3e9, 3e9, 3e9, 1.0, {7, 2147483647, -2147483647 - 1, 2147483647, 2147483647}},
      {kNaN, kNaN, kNaN, kNaN, 1.0, {7, 0, 0, 1, 1}},
      {2, 2, 3e6, 3e6, 1000.0, {7, 2000, 2000, 2147483647, 2147483647}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scaled_rect(7, c.x, c.y, c.w, c.h, c.scale), c.rect) << c.x << "," << c.w;
}

TEST(PlacementArithmetic, ARectangleIsHeldToItsWindowAndToWhatX11Keeps) {
  constexpr std::int32_t kMax = 2147483647, kMin = -2147483647 - 1;
  Result<app::InnerSize> window = app::InnerSize{1280, 720};
  struct Case {
    app::VideoRect rect;
    Result<app::InnerSize> window;
    app::VideoRect fitted;
  } cases[] = {
      {{7, 13, 25, 376, 250}, window, {7, 13, 25, 376, 250}},
      {{7, 0, 0, kMax, kMax}, window, {7, 0, 0, 1280, 720}},
      {{7, 100, 50, 1280, 720}, window, {7, 100, 50, 1280, 720}},  // may reach past the edge
      {{7, -15000, 0, 960, 540}, window, {7, -15000, 0, 960, 540}},
      {{7, kMin, kMax, 640, 360}, window, {7, -32768, 32767, 640, 360}},  // still off screen
      {{7, 0, 0, kMax, kMax}, Err("gone"), {7, 0, 0, 32767, 32767}},
      {{7, 0, 0, 640, 360}, app::InnerSize{0, 0}, {7, 0, 0, 1, 1}},
      {{7, 0, 0, kMax, kMax}, app::InnerSize{40000, 40000}, {7, 0, 0, 32767, 32767}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fitted_rect(c.rect, c.window), c.fitted) << c.rect.x << "," << c.rect.width;
}

TEST(PlacementArithmetic, Opacity) {
  std::pair<double, int> alphas[] = {{1, 255}, {0.4, 102}, {0.5, 128}, {0, 0},
                                     {-1, 0},  {1.5, 255}, {kNaN, 0}};
  for (auto [opacity, alpha] : alphas) EXPECT_EQ(opacity_alpha(opacity), alpha) << opacity;
}

TEST_F(Playback, FirstPlayMakesOneWindowAndPlayerThenReusesThem) {
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(surface->ops, Calls{"create 100"});
  EXPECT_EQ(playback().video_window.load(), 500u);
  EXPECT_TRUE(playback().video_active.load());
  ASSERT_EQ(log->setups.size(), 1u);
  EXPECT_EQ(log->setups[0].video, 500u);
  EXPECT_EQ(log->setups[0].video_output, "null");
  // Its statuses are checked and sent where its verbs run.
  EXPECT_EQ(log->setups[0].main_thread, playback().main_thread);
  EXPECT_EQ(log->take(), (Calls{"load http://127.0.0.1:1/a.ts via -", "set_pause no"}));

  EXPECT_TRUE(play("https://127.0.0.1:1/b.m3u8", 90).ok);
  EXPECT_EQ(surface->ops.size(), 1u);
  EXPECT_EQ(log->setups.size(), 1u);
  EXPECT_EQ(log->take(), (Calls{"load https://127.0.0.1:1/b.m3u8 from 90 via -", "set_pause no"}));
}

TEST_F(Playback, TheStartOptionByValue) {
  struct Case {
    Json start;
    std::string load;
  } cases[] = {
      {nullptr, "load http://h/a via -"},  // none, 0 and below: from the stream's own start
      {0, "load http://h/a via -"},
      {-4, "load http://h/a via -"},
      {0.0004, "load http://h/a from 0.0004 via -"},
      {90, "load http://h/a from 90 via -"},
      {12.3456, "load http://h/a from 12.3456 via -"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(play("http://h/a", c.start).ok);
    EXPECT_EQ(log->take(), (Calls{c.load, "set_pause no"})) << c.start;
  }
  EXPECT_EQ(play("http://h/a", "90").error(),
            "invalid args `start` for command `play_url`: invalid type: string \"90\", "
            "expected f64");
}

TEST_F(Playback, OnlyNetworkStreamsPlay) {
  for (const std::string& url : std::vector<std::string>{
           "file:///etc/passwd", "http:/some/folder/x.ts", "rtp:/tmp/x", "HTTP:/tmp/x",
           "http:///tmp/x", "http://h/" + std::string(mpv::kMaxStreamUrlBytes, 'p')}) {
    Reply reply = play(url);
    EXPECT_FALSE(reply.ok) << url;
    EXPECT_TRUE(reply.error().starts_with("URL no admitida: ")) << reply.error();
  }
  EXPECT_TRUE(surface->ops.empty());
  EXPECT_TRUE(log->setups.empty());
  EXPECT_FALSE(playback().video_active.load());

  // The scheme is read in any case and handed on in lower case.
  ASSERT_TRUE(play("HTTP://127.0.0.1:1/A.ts").ok);
  EXPECT_EQ(log->take(), (Calls{"load http://127.0.0.1:1/A.ts via -", "set_pause no"}));
}

TEST_F(Playback, FailuresOfTheWindowAndThePlayer) {
  surface->create_error = "BadWindow (invalid Window parameter) (os error 3)";
  EXPECT_EQ(play().error(), "BadWindow (invalid Window parameter) (os error 3)");
  EXPECT_EQ(playback().video_window.load(), 0u);
  surface->create_error.reset();

  // No player: no black window left over the page, and the window is kept for the next try.
  factory_error = "Raw(-1)";
  EXPECT_EQ(play().error(), "no se pudo inicializar mpv: Raw(-1)");
  EXPECT_EQ(playback().video_window.load(), 500u);
  EXPECT_FALSE(playback().video_active.load());
  call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"vh", 720}});
  EXPECT_EQ(surface->ops, (Calls{"create 100", "create 100"}));

  factory_error.reset();
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(surface->ops.size(), 2u);  // no third window
  EXPECT_TRUE(playback().video_active.load());

  // A refused load replies its text as it is, and nothing plays on.
  refuse = {"load"};
  refusal = "error al cargar la URL: Raw(-10)";
  call("stop", Json::object());
  log->take();
  EXPECT_EQ(play().error(), "error al cargar la URL: Raw(-10)");
  EXPECT_EQ(log->take(), Calls{"load http://127.0.0.1:1/a.ts via -"});
  refuse = {"set_pause"};
  refusal = "Raw(-10)";
  call("stop", Json::object());
  EXPECT_EQ(play().error(), "Raw(-10)");
  EXPECT_EQ(call("player_set_pause", {{"paused", true}}).error(), "Raw(-10)");
}

TEST_F(Playback, AProxyInUseIsUsedOrNothingPlays) {
  use_proxy("socks5");
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(log->take()[0],
            "load http://127.0.0.1:1/a.ts via http://x:token@127.0.0.1:4000 proxied");

  use_proxy("");  // an empty scheme is socks5
  bridge->url.reset();
  EXPECT_EQ(play().error(), "no se pudo iniciar el puente del proxy SOCKS");
  EXPECT_EQ(log->take(), Calls{});  // nothing loaded without the proxy

  // Through the proxy only what it carries is opened, inside HLS lists too.
  use_proxy("http");
  EXPECT_TRUE(play("HTTPS://127.0.0.1:1/a.m3u8").ok);
  EXPECT_EQ(log->take(), (Calls{"load https://127.0.0.1:1/a.m3u8 via http://127.0.0.1:1080 proxied",
                                "set_pause no"}));

  use_proxy("HTTP");  // not "http": through the bridge
  bridge->url = "http://x:t2@127.0.0.1:4001";
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(log->take()[0], "load http://127.0.0.1:1/a.ts via http://x:t2@127.0.0.1:4001 proxied");

  // The player takes a proxy only for HTTP streams.
  EXPECT_EQ(play("rtsp://127.0.0.1/s").error(),
            "con el proxy activo solo se reproducen direcciones http y https");
  EXPECT_EQ(log->take(), Calls{});

  // Without a proxy in use the route goes back to a direct one.
  proxy::set_proxy_config(app().proxy, proxy::ProxyConfig{});
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(log->take(), (Calls{"load http://127.0.0.1:1/a.ts via -", "set_pause no"}));
  EXPECT_TRUE(play("rtsp://127.0.0.1/s").ok);
}

// Without a proxy in use each stream gets the desktop's proxy unless the desktop's list exempts
// its host, in the forms FFmpeg itself honoured; through it, only what it carries is opened.
TEST_F(Playback, WithoutAProxyInUseTheDesktopsListDecidesByTheStreamsHost) {
  app().proxy.set_desktop_proxy({.http_proxy = "http://127.0.0.1:3128",
                                 .https_proxy = "http://127.0.0.1:3128",
                                 .no_proxy = "other.example *.lan,*cam"});
  struct Case {
    const char* url;
    const char* proxy;
  };
  for (const Case& c : {Case{"http://tv.lan/a.ts", ""}, Case{"https://u:p@TV.LAN.:8080/a", ""},
                        Case{"http://lan/a.ts", ""}, Case{"http://door.cam/a.ts", ""},
                        Case{"http://[::1]:80/a.ts", "http://127.0.0.1:3128"},
                        Case{"http://tvlan/a.ts", "http://127.0.0.1:3128"},
                        Case{"http://tv.lan.example/a.ts", "http://127.0.0.1:3128"}}) {
    ASSERT_TRUE(play(c.url).ok) << c.url;
    EXPECT_EQ(log->take()[0], std::string("load ") + c.url + " via " +
                                  (*c.proxy ? std::string(c.proxy) + " proxied" : "-"))
        << c.url;
  }
}

// The desktop's proxy as the HTTP clients take it for each stream: the address's own variable
// (either letter case, as start-up took them), else all_proxy; written as FFmpeg takes it (no
// scheme is an HTTP proxy, credentials always with their ":"), a SOCKS one through the bridge,
// and any other refused: never straight to the stream's host.
TEST_F(Playback, WithoutAProxyInUseTheDesktopsProxyIsFollowedInTheFormFfmpegTakesOrNothingPlays) {
  const std::string refused = "no se pudo aplicar el proxy al reproductor: ";
  const std::string https_refused = refused + "el reproductor no usa proxies https";
  const std::string unknown_scheme =
      refused + "el reproductor no usa el esquema del proxy del escritorio";
  const std::string unreadable = refused + "el proxy del escritorio no se puede leer";
  struct Case {
    proxy::DesktopProxy desktop;
    const char* url;
    std::string loaded;  // the player's load, or the refusal's text
  };
  const Case cases[] = {
      {{.http_proxy = "127.0.0.1:3128"},
       "http://tv.example/a.ts",
       "via http://127.0.0.1:3128 proxied"},
      {{.http_proxy = "HTTP://proxy.lan:3128/"},
       "http://tv.example/a.ts",
       "via http://proxy.lan:3128 proxied"},
      {{.http_proxy = "proxy.lan"}, "http://tv.example/a.ts", "via http://proxy.lan:1080 proxied"},
      {{.http_proxy = "[::1]:3128"}, "http://tv.example/a.ts", "via http://[::1]:3128 proxied"},
      {{.http_proxy = "user@127.0.0.1:3128"},
       "http://tv.example/a.ts",
       "via http://user:@127.0.0.1:3128 proxied"},
      {{.http_proxy = "http://us%40er:p%3Aa%25ss@127.0.0.1:3128"},
       "http://tv.example/a.ts",
       "via http://us%40er:p%3Aa%25ss@127.0.0.1:3128 proxied"},
      {{.http_proxy = "http://:secret@127.0.0.1:3128"},
       "http://tv.example/a.ts",
       "via http://:secret@127.0.0.1:3128 proxied"},
      // https streams take https_proxy, else all_proxy; http ones never take https_proxy.
      {{.http_proxy = "127.0.0.1:1", .https_proxy = "127.0.0.1:2"},
       "https://tv.example/a",
       "via http://127.0.0.1:2 proxied"},
      {{.http_proxy = "127.0.0.1:1", .all_proxy = "127.0.0.1:3"},
       "https://tv.example/a",
       "via http://127.0.0.1:3 proxied"},
      {{.https_proxy = "127.0.0.1:2", .all_proxy = "127.0.0.1:3"},
       "http://tv.example/a.ts",
       "via http://127.0.0.1:3 proxied"},
      {{.https_proxy = "127.0.0.1:2"}, "http://tv.example/a.ts", "via -"},
      // SOCKS: through the bridge, which dials the desktop's server.
      {{.http_proxy = "socks5h://u:p@127.0.0.1:1080"},
       "http://tv.example/a.ts",
       "via http://x:token@127.0.0.1:4000 proxied"},
      {{.all_proxy = "SOCKS4://127.0.0.1"},
       "https://tv.example/a",
       "via http://x:token@127.0.0.1:4000 proxied"},
      // What FFmpeg cannot speak and the bridge does not carry plays nothing.
      {{.http_proxy = "https://127.0.0.1:3128"}, "http://tv.example/a.ts", https_refused},
      {{.https_proxy = "https://127.0.0.1:3128"}, "https://tv.example/a", https_refused},
      {{.http_proxy = "ftp://127.0.0.1:21"}, "http://tv.example/a.ts", unknown_scheme},
      {{.http_proxy = "socks9://127.0.0.1:1"}, "http://tv.example/a.ts", unknown_scheme},
      {{.http_proxy = "127.0.0.1:99999"}, "http://tv.example/a.ts", unreadable},
      {{.http_proxy = "http://"}, "http://tv.example/a.ts", unreadable},
      {{.http_proxy = "http://a b:3128"}, "http://tv.example/a.ts", unreadable},
      {{.http_proxy = "http://u:%0d%0a@127.0.0.1:3128"}, "http://tv.example/a.ts", unreadable},
      // Only an HTTP proxy carries a stream: all_proxy covers rtsp, which it cannot carry.
      {{.all_proxy = "127.0.0.1:3"},
       "rtsp://tv.example/s",
       "con el proxy activo solo se reproducen direcciones http y https"},
      {{.http_proxy = "127.0.0.1:1", .https_proxy = "127.0.0.1:2"}, "rtsp://tv.example/s", "via -"},
  };
  for (const Case& c : cases) {
    app().proxy.set_desktop_proxy(c.desktop);
    Reply played = play(c.url);
    const std::string what = std::string(c.url) + " with " + c.desktop.http_proxy + " | " +
                             c.desktop.https_proxy + " | " + c.desktop.all_proxy;
    if (c.loaded.starts_with("via ")) {
      ASSERT_TRUE(played.ok) << what << ": " << played.error();
      EXPECT_EQ(log->take()[0], "load " + std::string(c.url) + " " + c.loaded) << what;
    } else {
      EXPECT_EQ(played.error(), c.loaded) << what;
      EXPECT_EQ(log->take(), Calls{}) << what;
    }
  }
}

// The player logs in to an HTTP proxy in use as the HTTP clients do: a user name without a
// password as "user:" (FFmpeg answers a 407 only for a "user:password" pair), every byte of
// either as typed.
TEST_F(Playback, AnHttpProxyInUseGetsItsCredentialsInTheFormFfmpegLogsInWith) {
  struct Case {
    std::optional<std::string> username, password;
    const char* proxy;
  };
  const Case cases[] = {
      {"user", std::nullopt, "http://user:@127.0.0.1:1080"},
      {"user", "", "http://user:@127.0.0.1:1080"},
      {"user", "pw", "http://user:pw@127.0.0.1:1080"},
      {"us@r:x", "p%:@/ \xc3\xa9#?",
       "http://us%40r%3Ax:p%25%3A%40%2F%20%C3%A9%23%3F@127.0.0.1:1080"},
      {"", "pw", "http://127.0.0.1:1080"},
      {std::nullopt, "pw", "http://127.0.0.1:1080"},
  };
  for (const Case& c : cases) {
    proxy::set_proxy_config(app().proxy,
                            {true, "http", " 127.0.0.1 ", 1080, c.username, c.password});
    ASSERT_TRUE(play().ok) << c.proxy;
    EXPECT_EQ(log->take()[0],
              std::string("load http://127.0.0.1:1/a.ts via ") + c.proxy + " proxied");
  }
}

TEST_F(Playback, PlayerCommandsWithAndWithoutAPlayer) {
  struct Case {
    std::string command;
    Json args;
    std::string call;
  } cases[] = {
      {"player_seek", {{"pos", 75.5}}, "seek 75.5"},
      {"player_seek", {{"pos", 75.25}}, "seek 75.25"},
      {"player_set_volume", {{"volume", 150}}, "set_volume 130"},
      {"player_set_volume", {{"volume", -5}}, "set_volume 0"},
      {"player_set_volume", {{"volume", 55}}, "set_volume 55"},
      {"player_set_audio", {{"id", 2}}, "select_track audio 2"},
      {"player_set_audio", {{"id", -1}}, "select_track audio none"},
      {"player_set_sub", {{"id", 3}}, "select_track sub 3"},
      {"player_set_sub", {{"id", -1}}, "select_track sub none"},
      {"player_set_mute", {{"muted", true}}, "set_mute yes"},
      {"player_set_pause", {{"paused", true}}, "set_pause yes"},
  };
  for (const Case& c : cases) {
    Reply reply = call(c.command, c.args);
    EXPECT_TRUE(reply.ok && reply.json == "null") << c.command;
  }
  EXPECT_EQ(log->take(), Calls{});
  EXPECT_EQ(call("player_status", Json::object()).json,
            R"({"active":false,"paused":false,"buffering":false,"time_pos":0.0,"duration":0.0,)"
            R"("seekable":false,"volume":0.0,"muted":false,"audio_tracks":[],"sub_tracks":[]})");

  ASSERT_TRUE(play().ok);
  log->take();
  for (const Case& c : cases) {
    EXPECT_TRUE(call(c.command, c.args).ok);
    EXPECT_EQ(log->take(), Calls{c.call}) << c.command;
  }
  // Refusals of these are ignored.
  refuse = {"seek", "set_volume", "select_track", "set_mute"};
  call("stop", Json::object());
  ASSERT_TRUE(play().ok);
  for (const Case& c : cases)
    if (c.command != "player_set_pause") {
      EXPECT_TRUE(call(c.command, c.args).ok) << c.command;
    }

  EXPECT_EQ(call("player_set_audio", {{"id", nullptr}}).error(),
            "invalid args `id` for command `player_set_audio`: invalid type: null, expected i64");
  EXPECT_FALSE(call("player_set_sub", {{"id", 1.5}}).ok);
}

TEST_F(Playback, StopHidesAndHandsThePlayerToItsWorker) {
  EXPECT_TRUE(call("stop", Json::object()).ok);  // nothing yet: flags only
  EXPECT_TRUE(surface->ops.empty());
  ASSERT_TRUE(play().ok);
  log->take();
  EXPECT_TRUE(call("stop", Json::object()).ok);
  EXPECT_EQ(surface->ops.back(), "hide 500 -");
  EXPECT_FALSE(playback().video_active.load());
  EXPECT_EQ(log->take(), Calls{"stop"});
  ASSERT_TRUE(playback().mpv.workers.wait_idle(kWait));
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_FALSE(playback().mpv.player);
  EXPECT_EQ(call("player_status", Json::object()).json.find("\"volume\":0.0") != std::string::npos,
            true);
  // A second stop finds no player and hides the hidden window again.
  EXPECT_TRUE(call("stop", Json::object()).ok);
  EXPECT_EQ(surface->ops.back(), "hide 500 -");
  EXPECT_EQ(playback().video_window.load(), 500u);
}

TEST_F(Playback, LaterPlayersGetTheOutputAnEarlierOneSettledOnPastTheFirst) {
  surface->output = "gpu,x11";
  // What a player's event thread reports: the output it runs with, given the list.
  auto play_reporting = [&](const std::string& in_use) {
    ASSERT_TRUE(play().ok);
    ASSERT_TRUE(log->setups.back().outputs);
    log->setups.back().outputs->record(log->setups.back().video_output, in_use);
    ASSERT_TRUE(call("stop", Json::object()).ok);
  };
  play_reporting("");     // stopped before its video ran
  play_reporting("gpu");  // the first of the list: nothing to skip
  play_reporting("x11");
  play_reporting("x11");
  ASSERT_TRUE(play().ok);
  std::vector<std::string> lists;
  for (const auto& setup : log->setups) lists.push_back(setup.video_output);
  EXPECT_EQ(lists, (Calls{"gpu,x11", "gpu,x11", "gpu,x11", "x11", "x11"}));
}

TEST_F(Playback, PictureInPictureAndPlacementByWindow) {
  EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok);  // no video window yet: nothing
  EXPECT_FALSE(playback().pip_mode.load());
  call("set_video_opacity", {{"opacity", 0.4}});
  EXPECT_TRUE(surface->ops.empty());

  windows.windows["main"].size = {1600, 1000};
  ASSERT_TRUE(play().ok);
  Json rect = {{"x", 10}, {"y", 20}, {"w", 300.4}, {"h", 200}, {"vh", 800}};
  call("set_video_rect", rect);
  EXPECT_EQ(surface->ops.back(), "show 500 13,25 376x250");
  call("set_video_opacity", {{"opacity", 0.4}});
  EXPECT_EQ(surface->ops.back(), "opacity 500 102");

  EXPECT_EQ(call("set_pip", {{"enabled", true}}).error(), "ventana pip no encontrada");
  EXPECT_FALSE(playback().pip_mode.load());
  windows.windows["pip"] = {200, {0, 0}, 1.0};
  EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  EXPECT_EQ(surface->ops.back(), "fill 500 200 1x1");  // a 0 by 0 pip still gets 1 by 1
  EXPECT_TRUE(playback().pip_mode.load());

  size_t before = surface->ops.size();
  call("set_video_rect", rect);  // from main: dropped in pip mode
  EXPECT_EQ(surface->ops.size(), before);
  windows.windows["pip"].size = {440, 300};
  call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 440}, {"h", 300}, {"vh", 300}}, "pip");
  EXPECT_EQ(surface->ops.back(), "show 500 0,0 440x300");

  EXPECT_TRUE(call("set_pip", {{"enabled", false}}).ok);
  EXPECT_EQ(surface->ops.back(), "park 500 100");
  EXPECT_FALSE(playback().pip_mode.load());
  before = surface->ops.size();
  call("set_video_rect", rect, "pip");  // from pip: dropped outside pip mode
  EXPECT_EQ(surface->ops.size(), before);

  // A stop in pip puts the video back into the calling window before hiding it.
  EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  EXPECT_TRUE(call("stop", Json::object()).ok);
  EXPECT_EQ(surface->ops.back(), "hide 500 100");
  EXPECT_FALSE(playback().pip_mode.load());
  EXPECT_EQ(surface->parent_of(500), 100u);
  // Placements wait for the next play.
  before = surface->ops.size();
  call("set_video_rect", rect);
  EXPECT_EQ(surface->ops.size(), before);
}

TEST_F(Playback, TheVideoComesIntoPipWherePipsPageLastPlacedIt) {
  windows.windows["pip"] = {200, {440, 300}, 1.0};
  auto ops_of = [&](auto&& step) {
    size_t before = surface->ops.size();
    step();
    return Calls(surface->ops.begin() + static_cast<std::ptrdiff_t>(before), surface->ops.end());
  };
  auto into_pip = [&] { EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok); };
  ASSERT_TRUE(play().ok);
  // The page of "pip" places the video as it opens, before the video is there: kept, not shown.
  Json region = {{"x", 6}, {"y", 6}, {"w", 428}, {"h", 238}, {"vh", 300}};
  EXPECT_EQ(ops_of([&] { call("set_video_rect", region, "pip"); }), Calls{});
  EXPECT_EQ(ops_of(into_pip), (Calls{"park 500 200", "show 500 6,6 428x238"}));

  // A stop takes the video out; pip is resized meanwhile (to twice its pixels), and main places
  // the video too: the next play going into pip follows pip's last placement, scaled for it now.
  ASSERT_TRUE(call("stop", Json::object()).ok);
  windows.windows["pip"].size = {1120, 800};
  EXPECT_EQ(
      ops_of([&] {
        call("set_video_rect", {{"x", 6}, {"y", 6}, {"w", 548}, {"h", 338}, {"vh", 400}}, "pip");
      }),
      Calls{});
  ASSERT_TRUE(play().ok);
  call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 64}, {"h", 36}, {"vh", 720}});
  EXPECT_EQ(ops_of(into_pip), (Calls{"park 500 200", "show 500 12,12 1096x676"}));
  EXPECT_TRUE(playback().pip_mode.load());

  // A new window "pip" whose page has placed nothing yet is filled: the placement was another
  // window's.
  move_video_to_main(playback(), "pip");
  windows.windows["pip"] = {201, {440, 300}, 1.0};
  EXPECT_EQ(ops_of(into_pip), (Calls{"fill 500 201 440x300"}));
}

TEST_F(Playback, AHugeRectangleIsHeldToTheWindowThatPlacesIt) {
  ASSERT_TRUE(play().ok);
  Json huge = {{"x", 0}, {"y", 0}, {"w", 1e9}, {"h", 1e9}, {"vh", 720}};
  call("set_video_rect", huge);
  EXPECT_EQ(surface->ops.back(), "show 500 0,0 1280x720");
  windows.windows["pip"] = {200, {440, 300}, 1.0};
  ASSERT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  call("set_video_rect", huge, "pip");
  EXPECT_EQ(surface->ops.back(), "show 500 0,0 440x300");
  windows.sizes_fail = true;  // scaled by the factor, held to what X11 keeps
  call("set_video_rect", {{"x", -1e9}, {"y", 0}, {"w", 1e9}, {"h", 1e9}, {"vh", 720}}, "pip");
  EXPECT_EQ(surface->ops.back(), "show 500 -32768,0 32767x32767");
}

TEST_F(Playback, TheVideoWindowOutlivesPipAndAWindowTheSystemDestroyed) {
  windows.windows["pip"] = {200, {440, 300}, 1.0};
  ASSERT_TRUE(play().ok);
  ASSERT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  // "pip" goes (its close, main closing): the video moves into main first.
  move_video_to_main(playback(), "pip");
  EXPECT_EQ(surface->ops.back(), "park 500 100");
  EXPECT_FALSE(playback().pip_mode.load());
  windows.windows.erase("pip");
  size_t before = surface->ops.size();
  move_video_to_main(playback(), "main");  // the last window takes it along
  move_video_to_main(playback(), "other");
  EXPECT_EQ(surface->ops.size(), before);

  // Playing again after the close of pip: the same window and player.
  ASSERT_TRUE(play().ok);
  EXPECT_EQ(log->setups.size(), 1u);
  call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 64}, {"h", 36}, {"vh", 720}});
  EXPECT_EQ(surface->ops.back(), "show 500 0,0 64x36");

  // Destroyed anyway: the handle goes, and the next play makes a window and a player anew.
  ASSERT_TRUE(surface->lost);
  surface->lost(500);
  EXPECT_EQ(playback().video_window.load(), 0u);
  ASSERT_TRUE(play().ok);
  EXPECT_EQ(playback().video_window.load(), 501u);
  ASSERT_EQ(log->setups.size(), 2u);
  EXPECT_EQ(log->setups[1].video, 501u);
  ASSERT_TRUE(playback().mpv.workers.wait_idle(kWait));
  EXPECT_EQ(log->destroyed, 1);
}

TEST_F(Playback, ShutdownEndsThePlayerAndTheBridge) {
  ASSERT_TRUE(play().ok);
  shutdown_playback(playback(), app().proxy, kWait);
  EXPECT_FALSE(playback().mpv.player);
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_EQ(bridge->stops, 1);
  EXPECT_FALSE(surface->lost);  // nothing calls into the state once it goes
}

}  // namespace
}  // namespace lumora::playback
