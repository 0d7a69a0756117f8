// The player and video-window commands through the dispatcher, with fake windows, surface,
// player and bridge: what each asks of them, and the placement's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/recording_call.hpp"
#include "mpv/fakes.hpp"
#include "mpv/mpv.hpp"
#include "mpv/status_throttle.hpp"
#include "mpv/stream_address.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::mpv {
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
// What every load without a proxy sets first.
const Calls kDirect = {"http-proxy=",
                       "stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,"
                       "reconnect_on_network_error=1",
                       "demuxer-lavf-o="};
Calls direct_then(Calls rest) {
  Calls calls = kDirect;
  calls.insert(calls.end(), rest.begin(), rest.end());
  return calls;
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& state = app();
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
      return std::unique_ptr<app::Player>(std::make_unique<FakePlayer>(log, version, refuse));
    };
    install_player(state);
  }
  void TearDown() override { EXPECT_TRUE(app().mpv.workers.wait_idle(kWait)); }

  app::AppState& app() { return test.app(); }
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
  std::uint64_t version = 0x20000;
  std::set<std::string> refuse;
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

TEST(PlacementArithmetic, OpacitySecondsAndSchemes) {
  std::pair<double, int> alphas[] = {{1, 255}, {0.4, 102}, {0.5, 128}, {0, 0},
                                     {-1, 0},  {1.5, 255}, {kNaN, 0}};
  for (auto [opacity, alpha] : alphas) EXPECT_EQ(opacity_alpha(opacity), alpha) << opacity;

  EXPECT_EQ(seconds_text(75.5), "75.500");
  EXPECT_EQ(seconds_text(75.25), "75.250");
  EXPECT_EQ(seconds_text(0), "0.000");
  EXPECT_EQ(seconds_text(0.0004), "0.000");
  EXPECT_EQ(seconds_text(90), "90.000");

  for (const char* url :
       {"http://h/a.ts", "HTTPS://h/x.m3u8", "rtmp://h/live", "rtmps://h/l", "rtsp://h/s",
        "rtp://239.0.0.1:5004", "udp://@239.0.0.1:1234", "mms://h/s", "mmsh://h/s"})
    EXPECT_TRUE(is_stream_url(url)) << url;
  for (const char* url :
       {"file:///etc/passwd", "/dev/video0", "", "http:", "av://v4l2:/dev/v0", "dvb://1",
        "ytdl://x", "memory://abc", "edl://a", "lavf://file:/x", "./http://x", "fd://0", "https",
        // a scheme, then a local path or no host
        "http:/some/folder/x.ts", "rtp:/tmp/x", "HTTP:", "http:x.ts", "http:///etc/passwd",
        "rtsp://@/s", "http://:80/x", "http://user@:80/x", "http://[]/x", "http://[::1/x",
        "http:\\\\h\\x", "http:// /x", "1http://h/x"})
    EXPECT_FALSE(is_stream_url(url)) << url;
}

TEST(StreamAddresses, SchemesLowerCasedLengthBoundedAndTheProxyRule) {
  struct Case {
    std::string url;
    bool proxied;
    std::string address;  // empty: refused with error
    std::string error;
  } cases[] = {
      {"HTTP://Host/A.ts", false, "http://Host/A.ts", ""},
      {"RtSp://h/s", false, "rtsp://h/s", ""},
      {"udp://@239.0.0.1:1234", false, "udp://@239.0.0.1:1234", ""},
      {"http://[::1]:8080/x", false, "http://[::1]:8080/x", ""},
      {"HTTPS://h/x.m3u8", true, "https://h/x.m3u8", ""},
      {"http:/some/folder/x.ts", false, "",
       "URL no admitida: solo se reproducen transmisiones de red"},
      {"rtsp://h/s", true, "", "con el proxy activo solo se reproducen direcciones http y https"},
      {"mmsh://h/s", true, "", "con el proxy activo solo se reproducen direcciones http y https"},
      {"file:///etc/passwd", true, "", "URL no admitida: solo se reproducen transmisiones de red"},
  };
  for (const Case& c : cases) {
    auto address = admitted_address(c.url, c.proxied);
    if (c.address.empty()) {
      ASSERT_FALSE(address.ok()) << c.url;
      EXPECT_EQ(address.error(), c.error) << c.url;
    } else {
      ASSERT_TRUE(address.ok()) << c.url << ": " << address.error();
      EXPECT_EQ(*address, c.address);
    }
  }
  std::string base = "http://127.0.0.1:1/a.ts?pad=";
  std::string longest = base + std::string(kMaxStreamUrlBytes - base.size(), 'p');
  EXPECT_TRUE(stream_address(longest).ok());
  EXPECT_EQ(stream_address(longest + "p").error(),
            "URL no admitida: la dirección supera los 4095 bytes");
}

TEST(StatusThrottleRule, PositionWaitsFourHundredMillisecondsAfterAnyStatus) {
  using Clock = StatusThrottle::Clock;
  Clock::time_point start = Clock::now();
  StatusThrottle throttle(start);
  EXPECT_TRUE(throttle.position_due(start));  // the first change passes at once
  throttle.sent(start);
  EXPECT_FALSE(throttle.position_due(start + std::chrono::milliseconds(399)));
  EXPECT_TRUE(throttle.position_due(start + std::chrono::milliseconds(400)));
  // Any status restarts the interval.
  throttle.sent(start + std::chrono::milliseconds(350));
  EXPECT_FALSE(throttle.position_due(start + std::chrono::milliseconds(700)));
  EXPECT_TRUE(throttle.position_due(start + std::chrono::milliseconds(750)));
}

TEST_F(Playback, FirstPlayMakesOneWindowAndPlayerThenReusesThem) {
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(surface->ops, Calls{"create 100"});
  EXPECT_EQ(app().video_window.load(), 500u);
  EXPECT_TRUE(app().video_active.load());
  ASSERT_EQ(log->setups.size(), 1u);
  EXPECT_EQ(log->setups[0].video, 500u);
  EXPECT_EQ(log->setups[0].video_output, "null");
  EXPECT_EQ(log->take(), direct_then({"loadfile http://127.0.0.1:1/a.ts replace", "pause=no"}));

  EXPECT_TRUE(play("https://127.0.0.1:1/b.m3u8", 90).ok);
  EXPECT_EQ(surface->ops.size(), 1u);
  EXPECT_EQ(log->setups.size(), 1u);
  EXPECT_EQ(log->take(),
            direct_then({"loadfile https://127.0.0.1:1/b.m3u8 replace start=90.000", "pause=no"}));
}

TEST_F(Playback, TheStartOptionByValueAndClientVersion) {
  struct Case {
    Json start;
    std::uint64_t version;
    std::string load;
  } cases[] = {
      {nullptr, 0x20000, "loadfile http://h/a replace"},
      {0, 0x20000, "loadfile http://h/a replace"},
      {-4, 0x20000, "loadfile http://h/a replace"},
      {0.0004, 0x20000, "loadfile http://h/a replace start=0.000"},
      {90, 0x20002, "loadfile http://h/a replace start=90.000"},
      {90, 0x20003, "loadfile http://h/a replace 0 start=90.000"},
      {12.3456, 0x20005, "loadfile http://h/a replace 0 start=12.346"},
  };
  for (const Case& c : cases) {
    version = c.version;
    ASSERT_TRUE(play("http://h/a", c.start).ok);
    Calls calls = log->take();
    ASSERT_EQ(calls.size(), kDirect.size() + 2);
    EXPECT_EQ(calls[kDirect.size()], c.load) << c.start;
    call("stop", Json::object());  // the next play makes a player of this version
    log->take();
  }
  EXPECT_EQ(play("http://h/a", "90").error(),
            "invalid args `start` for command `play_url`: invalid type: string \"90\", "
            "expected f64");
}

TEST_F(Playback, OnlyNetworkStreamsPlay) {
  for (const std::string& url : std::vector<std::string>{
           "file:///etc/passwd", "http:/some/folder/x.ts", "rtp:/tmp/x", "HTTP:/tmp/x",
           "http:///tmp/x", "http://h/" + std::string(kMaxStreamUrlBytes, 'p')}) {
    Reply reply = play(url);
    EXPECT_FALSE(reply.ok) << url;
    EXPECT_TRUE(reply.error().starts_with("URL no admitida: ")) << reply.error();
  }
  EXPECT_TRUE(surface->ops.empty());
  EXPECT_TRUE(log->setups.empty());
  EXPECT_FALSE(app().video_active.load());

  // The scheme is read in any case and handed on in lower case.
  ASSERT_TRUE(play("HTTP://127.0.0.1:1/A.ts").ok);
  EXPECT_EQ(log->take(), direct_then({"loadfile http://127.0.0.1:1/A.ts replace", "pause=no"}));
}

TEST_F(Playback, FailuresOfTheWindowAndThePlayer) {
  surface->create_error = "BadWindow (invalid Window parameter) (os error 3)";
  EXPECT_EQ(play().error(), "BadWindow (invalid Window parameter) (os error 3)");
  EXPECT_EQ(app().video_window.load(), 0u);
  surface->create_error.reset();

  // No player: no black window left over the page, and the window is kept for the next try.
  factory_error = "Raw(-1)";
  EXPECT_EQ(play().error(), "no se pudo inicializar mpv: Raw(-1)");
  EXPECT_EQ(app().video_window.load(), 500u);
  EXPECT_FALSE(app().video_active.load());
  call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"vh", 720}});
  EXPECT_EQ(surface->ops, (Calls{"create 100", "create 100"}));

  factory_error.reset();
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(surface->ops.size(), 2u);  // no third window
  EXPECT_TRUE(app().video_active.load());

  refuse = {"loadfile"};
  call("stop", Json::object());
  EXPECT_EQ(play().error(), "error al cargar la URL: Raw(-10)");
  refuse = {"pause"};
  call("stop", Json::object());
  EXPECT_EQ(play().error(), "Raw(-10)");
  EXPECT_EQ(call("player_set_pause", {{"paused", true}}).error(), "Raw(-10)");
}

TEST_F(Playback, AProxyInUseIsUsedOrNothingPlays) {
  use_proxy("socks5");
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(log->take()[0], "http-proxy=http://x:token@127.0.0.1:4000");

  use_proxy("");  // an empty scheme is socks5
  bridge->url.reset();
  EXPECT_EQ(play().error(), "no se pudo iniciar el puente del proxy SOCKS");
  EXPECT_EQ(log->take(), Calls{});  // nothing loaded without the proxy

  // Through the proxy only what it carries is opened, inside HLS lists too.
  use_proxy("http");
  EXPECT_TRUE(play("HTTPS://127.0.0.1:1/a.m3u8").ok);
  const std::string allowed = "protocol_whitelist=[http,https,tls,tcp,httpproxy,crypto,data]";
  EXPECT_EQ(log->take(),
            (Calls{"http-proxy=http://127.0.0.1:1080",
                   "stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,"
                   "reconnect_on_network_error=1," +
                       allowed,
                   "demuxer-lavf-o=" + allowed, "loadfile https://127.0.0.1:1/a.m3u8 replace",
                   "pause=no"}));
  EXPECT_TRUE(app().mpv.proxied->load());
  refuse = {"demuxer-lavf-o"};
  call("stop", Json::object());
  log->take();
  EXPECT_EQ(play().error(), "no se pudo aplicar el proxy al reproductor: Raw(-10)");
  EXPECT_EQ(log->take().back(), "demuxer-lavf-o=" + allowed);  // and nothing loaded
  refuse.clear();
  call("stop", Json::object());
  log->take();

  use_proxy("HTTP");  // not "http": through the bridge
  bridge->url = "http://x:t2@127.0.0.1:4001";
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(log->take()[0], "http-proxy=http://x:t2@127.0.0.1:4001");

  // The player takes a proxy only for HTTP streams.
  EXPECT_EQ(play("rtsp://127.0.0.1/s").error(),
            "con el proxy activo solo se reproducen direcciones http y https");
  EXPECT_EQ(log->take(), Calls{});

  refuse = {"http-proxy"};
  call("stop", Json::object());
  log->take();
  EXPECT_EQ(play().error(), "no se pudo aplicar el proxy al reproductor: Raw(-10)");
  EXPECT_EQ(log->take(), Calls{"http-proxy=http://x:t2@127.0.0.1:4001"});

  // Without a proxy in use the settings go back and a refusal is ignored.
  proxy::set_proxy_config(app().proxy, proxy::ProxyConfig{});
  EXPECT_TRUE(play().ok);
  EXPECT_EQ(log->take(), direct_then({"loadfile http://127.0.0.1:1/a.ts replace", "pause=no"}));
  EXPECT_FALSE(app().mpv.proxied->load());
  EXPECT_TRUE(play("rtsp://127.0.0.1/s").ok);
}

// Without a proxy in use each stream gets the desktop's proxy unless the desktop's list exempts
// its host, in the forms FFmpeg itself honoured.
TEST_F(Playback, WithoutAProxyInUseTheDesktopsListDecidesByTheStreamsHost) {
  app().proxy.set_desktop_proxy({"http://127.0.0.1:3128", "other.example *.lan,*cam"});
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
    EXPECT_EQ(log->take()[0], std::string("http-proxy=") + c.proxy) << c.url;
  }
  EXPECT_FALSE(app().mpv.proxied->load());
}

TEST_F(Playback, PlayerCommandsWithAndWithoutAPlayer) {
  struct Case {
    std::string command;
    Json args;
    std::string call;
  } cases[] = {
      {"player_seek", {{"pos", 75.5}}, "seek 75.500 absolute"},
      {"player_seek", {{"pos", 75.25}}, "seek 75.250 absolute"},
      {"player_set_volume", {{"volume", 150}}, "volume=130"},
      {"player_set_volume", {{"volume", -5}}, "volume=0"},
      {"player_set_volume", {{"volume", 55}}, "volume=55"},
      {"player_set_audio", {{"id", 2}}, "aid=2"},
      {"player_set_audio", {{"id", -1}}, "aid=no"},
      {"player_set_sub", {{"id", 3}}, "sid=3"},
      {"player_set_sub", {{"id", -1}}, "sid=no"},
      {"player_set_mute", {{"muted", true}}, "mute=yes"},
      {"player_set_pause", {{"paused", true}}, "pause=yes"},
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
  refuse = {"seek", "volume", "aid", "mute"};  // refusals of these are ignored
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
  EXPECT_FALSE(app().video_active.load());
  EXPECT_EQ(log->take(), Calls{"stop"});
  ASSERT_TRUE(app().mpv.workers.wait_idle(kWait));
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_FALSE(app().mpv.player);
  EXPECT_EQ(call("player_status", Json::object()).json.find("\"volume\":0.0") != std::string::npos,
            true);
  // A second stop finds no player and hides the hidden window again.
  EXPECT_TRUE(call("stop", Json::object()).ok);
  EXPECT_EQ(surface->ops.back(), "hide 500 -");
  EXPECT_EQ(app().video_window.load(), 500u);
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
  EXPECT_FALSE(app().pip_mode.load());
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
  EXPECT_FALSE(app().pip_mode.load());
  windows.windows["pip"] = {200, {0, 0}, 1.0};
  EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  EXPECT_EQ(surface->ops.back(), "fill 500 200 1x1");  // a 0 by 0 pip still gets 1 by 1
  EXPECT_TRUE(app().pip_mode.load());

  size_t before = surface->ops.size();
  call("set_video_rect", rect);  // from main: dropped in pip mode
  EXPECT_EQ(surface->ops.size(), before);
  windows.windows["pip"].size = {440, 300};
  call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 440}, {"h", 300}, {"vh", 300}}, "pip");
  EXPECT_EQ(surface->ops.back(), "show 500 0,0 440x300");

  EXPECT_TRUE(call("set_pip", {{"enabled", false}}).ok);
  EXPECT_EQ(surface->ops.back(), "park 500 100");
  EXPECT_FALSE(app().pip_mode.load());
  before = surface->ops.size();
  call("set_video_rect", rect, "pip");  // from pip: dropped outside pip mode
  EXPECT_EQ(surface->ops.size(), before);

  // A stop in pip puts the video back into the calling window before hiding it.
  EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  EXPECT_TRUE(call("stop", Json::object()).ok);
  EXPECT_EQ(surface->ops.back(), "hide 500 100");
  EXPECT_FALSE(app().pip_mode.load());
  EXPECT_EQ(surface->parent_of(500), 100u);
  // Placements wait for the next play.
  before = surface->ops.size();
  call("set_video_rect", rect);
  EXPECT_EQ(surface->ops.size(), before);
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
  before_window_destroyed(app(), "pip");
  EXPECT_EQ(surface->ops.back(), "park 500 100");
  EXPECT_FALSE(app().pip_mode.load());
  windows.windows.erase("pip");
  size_t before = surface->ops.size();
  before_window_destroyed(app(), "main");  // the last window takes it along
  before_window_destroyed(app(), "other");
  EXPECT_EQ(surface->ops.size(), before);

  // Playing again after the close of pip: the same window and player.
  ASSERT_TRUE(play().ok);
  EXPECT_EQ(log->setups.size(), 1u);
  call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 64}, {"h", 36}, {"vh", 720}});
  EXPECT_EQ(surface->ops.back(), "show 500 0,0 64x36");

  // Destroyed anyway: the handle goes, and the next play makes a window and a player anew.
  ASSERT_TRUE(surface->lost);
  surface->lost(500);
  EXPECT_EQ(app().video_window.load(), 0u);
  ASSERT_TRUE(play().ok);
  EXPECT_EQ(app().video_window.load(), 501u);
  ASSERT_EQ(log->setups.size(), 2u);
  EXPECT_EQ(log->setups[1].video, 501u);
  ASSERT_TRUE(app().mpv.workers.wait_idle(kWait));
  EXPECT_EQ(log->destroyed, 1);
}

TEST_F(Playback, ShutdownEndsThePlayerAndTheBridge) {
  ASSERT_TRUE(play().ok);
  shutdown_playback(app(), kWait);
  EXPECT_FALSE(app().mpv.player);
  EXPECT_EQ(log->destroyed, 1);
  EXPECT_EQ(bridge->stops, 1);
  EXPECT_FALSE(surface->lost);  // nothing calls into the state once it goes
}

}  // namespace
}  // namespace lumora::mpv
