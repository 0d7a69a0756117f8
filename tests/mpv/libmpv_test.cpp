// The real player: libmpv playing ffmpeg-made clips from a loopback server into real X11
// windows of a virtual display, with a PulseAudio null sink for its audio, driven through the
// dispatcher as the page drives it.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "app/queue_main_thread.hpp"
#include "bridge/bridge.hpp"
#include "bridge/peers.hpp"
#include "commands/recording_call.hpp"
#include "common/ascii.hpp"
#include "common/base64.hpp"
#include "mpv/stream_address.hpp"
#include "mpv/x11_windows.hpp"
#include "playback/playback.hpp"
#include "proxy/proxy_state.hpp"
#include "support/playback_peers.hpp"

// FFmpeg 5.1's http proxy client keeps the texts it read from a proxy's reply to CONNECT (its
// version, a few bytes) past the connection's close: an https stream through a proxy leaks them
// on every connection. Only FFmpeg allocates through these.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:av_strndup\nleak:av_malloc\n";
}

namespace lumora::mpv {
namespace {

using testing::make_call;
using testing::Reply;
using Clock = std::chrono::steady_clock;

testplay::PlaybackPeers& peers() {
  static testplay::PlaybackPeers instance;
  return instance;
}

// The "player-status" events, parsed, as they came. The player sends them through the main
// thread, this test's own: waiting runs its queue.
class RecordedEvents final : public app::EventSink {
 public:
  void emit(const std::string& name, JsonText payload) override {
    std::lock_guard lock(mutex_);
    if (name == "player-status") statuses_.push_back(Json::parse(payload.str()));
    arrived_.notify_all();
  }
  void set_main_thread(std::shared_ptr<app::QueueMainThread> main) { main_ = std::move(main); }
  // The first status from now on for which done holds; null when none came within timeout.
  Json wait_for(const std::function<bool(const Json&)>& done,
                std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      if (auto main = main_.lock()) main->run_pending();
      std::unique_lock lock(mutex_);
      while (!statuses_.empty()) {
        Json next = std::move(statuses_.front());
        statuses_.pop_front();
        if (done(next)) return next;
      }
      if (Clock::now() >= deadline) return Json();
      arrived_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  void clear() {
    std::lock_guard lock(mutex_);
    statuses_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Json> statuses_;
  // Weak: the queue's tasks hold this sink.
  std::weak_ptr<app::QueueMainThread> main_;
};

int thread_count() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

// A loopback port that only counts the connections made to it (the kernel completes them in
// its backlog; nothing ever answers).
class CountingListener {
 public:
  CountingListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof in;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&in), length) == 0 && listen(fd_, 64) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &length) == 0)
      port_ = ntohs(in.sin_port);
  }
  ~CountingListener() {
    for (int fd : accepted_) close(fd);
    close(fd_);
  }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int connections() {
    for (int fd; (fd = accept(fd_, nullptr, nullptr)) >= 0;) accepted_.push_back(fd);
    return static_cast<int>(accepted_.size());
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

// Whether one of this process's own TCP sockets is the one connected from local_port to
// remote_port on this host. Both ends count: one port number can serve several sockets at once,
// each connected somewhere else.
bool own_connection(std::uint16_t local_port, std::uint16_t remote_port) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with("socket:["))
      inodes.insert(target.substr(8, target.size() - 9));
  }
  const auto port_of = [](const std::string& address) {
    const size_t colon = address.find(':');
    return colon == std::string::npos ? 0UL : std::stoul(address.substr(colon + 1), nullptr, 16);
  };
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    if (port_of(local) == local_port && port_of(remote) == remote_port && inodes.contains(inode))
      return true;
  }
  return false;
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return in;
}

// Connects to port on loopback and sends first (a head already read), then carries bytes both
// ways between client and it until either side closes or stop is set. Closes both.
void relay_to(int client, std::uint16_t port, std::string_view first,
              const std::atomic<bool>& stop) {
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = loopback_address(port);
  if (connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      send(server, first.data(), first.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(first.size())) {
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[65536];
    bool open = true;
    while (open && !stop.load()) {
      if (poll(ends, 2, 50) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (ends[i].revents == 0) continue;
        ssize_t got = recv(ends[i].fd, buffer, sizeof buffer, 0);
        open =
            got > 0 && send(ends[1 - i].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
      }
    }
  }
  close(server);
  close(client);
}

// A loopback listener that hands each connection, with its peer, to serve on a thread of its own.
class LoopbackDoor {
 public:
  using Serve = std::function<void(int client, const sockaddr_in& peer)>;
  explicit LoopbackDoor(Serve serve) : serve_(std::move(serve)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in = loopback_address(0);
    socklen_t length = sizeof in;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&in), length) == 0 && listen(fd_, 64) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &length) == 0)
      port_ = ntohs(in.sin_port);
    accepting_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackDoor() {
    stop_.store(true);
    accepting_.join();
    for (std::thread& one : connections_) one.join();
    close(fd_);
  }
  LoopbackDoor(const LoopbackDoor&) = delete;
  LoopbackDoor& operator=(const LoopbackDoor&) = delete;

  std::uint16_t port() const { return port_; }
  const std::atomic<bool>& stopping() const { return stop_; }

 private:
  void accept_loop() {
    while (!stop_.load()) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      int client = accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (client >= 0) connections_.emplace_back([this, client, peer] { serve_(client, peer); });
    }
  }

  Serve serve_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> connections_;  // the accept loop's own
  std::thread accepting_;
};

// A loopback door in front of a server: relays every connection to it, and counts those this
// process made itself (the player going straight to the server) apart from those a proxy made.
class CountingDoor {
 public:
  explicit CountingDoor(std::uint16_t server_port)
      : door_([this, server_port](int client, const sockaddr_in& peer) {
          // The client's socket is still open: it waits for its answer.
          (own_connection(ntohs(peer.sin_port), door_.port()) ? direct_ : proxied_).fetch_add(1);
          relay_to(client, server_port, {}, door_.stopping());
        }) {}

  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(door_.port()) + "/" + name;
  }
  int direct() const { return direct_.load(); }
  int proxied() const { return proxied_.load(); }

 private:
  std::atomic<int> direct_{0};
  std::atomic<int> proxied_{0};
  LoopbackDoor door_;  // last: its threads end before the counts go
};

// A loopback HTTP proxy's front that asks for Basic proxy authorisation: a request without the
// expected user and password gets a 407; one with them goes on, whole, to the proxy behind it.
class LoginDoor {
 public:
  LoginDoor(std::string expected, std::uint16_t proxy_port)
      : expected_(std::move(expected)),
        proxy_port_(proxy_port),
        door_([this](int client, const sockaddr_in&) { serve(client); }) {}

  std::uint16_t port() const { return door_.port(); }
  int let_in() const { return let_in_.load(); }
  // The credentials of the requests it turned away ("-" for none), in order.
  std::string refused() {
    std::lock_guard lock(mutex_);
    return refused_;
  }

 private:
  // The decoded credentials of head's Proxy-Authorization, if any.
  static std::optional<std::string> credentials(const std::string& head) {
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
      const std::string name = "proxy-authorization: basic ";
      if (line.size() > name.size() && ascii_istarts_with(line, name)) {
        std::string value = line.substr(name.size());
        if (!value.empty() && value.back() == '\r') value.pop_back();
        return decode_canonical_base64(value);
      }
    }
    return std::nullopt;
  }

  void serve(int client) {
    std::string head;
    char buffer[65536];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
           !door_.stopping().load()) {
      pollfd ready{client, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    std::optional<std::string> given = credentials(head);
    if (given != expected_) {
      {
        std::lock_guard lock(mutex_);
        refused_ += (given ? *given : std::string("-")) + "\n";
      }
      const std::string_view reply =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
          "realm=\"test\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(client);
      return;
    }
    let_in_.fetch_add(1);
    relay_to(client, proxy_port_, head, door_.stopping());
  }

  const std::string expected_;
  const std::uint16_t proxy_port_;
  std::atomic<int> let_in_{0};
  std::mutex mutex_;
  std::string refused_;
  LoopbackDoor door_;  // last: its threads end before what they use goes
};

bool playing(const Json& s) {
  return s["active"].get<bool>() && s["time_pos"].get<double>() > 0.5;
}

class RealPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peers().ready()) << peers().error();
    windows = std::make_shared<testplay::X11Windows>();  // on the peers' display
    ASSERT_TRUE(windows->ready());
    auto& state = test.app().playback;
    state.windows = windows.get();
    state.video_surface = windows;
    state.events = events;
    events->set_main_thread(std::static_pointer_cast<app::QueueMainThread>(state.main_thread));
    playback::install_player(state);
  }
  void TearDown() override {
    playback::shutdown_playback(test.app().playback, test.app().proxy, std::chrono::seconds(20));
  }

  Reply call(const std::string& command, const Json& args) {
    auto t = make_call(command, args);
    EXPECT_TRUE(commands::dispatch_command(test.app(), std::move(t.call)));
    return t.resolver->now().value_or(Reply{false, "\"no reply\""});
  }
  Json status() { return Json::parse(call("player_status", Json::object()).json); }
  static std::uint16_t media_port() {
    const std::string media = peers().url("");
    return static_cast<std::uint16_t>(std::stoi(media.substr(media.rfind(':') + 1)));
  }
  // The desktop's proxy as start-up takes it out of the environment, before any thread runs.
  void take_desktop_proxy() {
    test.app().proxy.set_desktop_proxy(proxy::take_desktop_proxy_from_environment());
  }
  // How the player reached the media server: through a counting door in front of it, the clip
  // played until it moves, then stopped.
  struct DoorCounts {
    int direct = 0;
    int proxied = 0;
  };
  DoorCounts play_through_door(const std::string& what,
                               const std::function<std::string()>& more = {}) {
    CountingDoor door(media_port());
    events->clear();
    EXPECT_TRUE(call("play_url", {{"url", door.url("clip.ts")}}).ok) << what;
    EXPECT_FALSE(events->wait_for(playing).is_null()) << what << (more ? more() : "") << status();
    EXPECT_TRUE(call("stop", Json::object()).ok) << what;
    EXPECT_TRUE(test.app().playback.mpv.workers.wait_idle(std::chrono::seconds(30))) << what;
    return {door.direct(), door.proxied()};
  }
  // Polls player_status until done holds; the last status read.
  Json poll(const std::function<bool(const Json&)>& done) {
    Json last;
    for (int i = 0; i < 300; ++i) {
      last = status();
      if (done(last)) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }

  testing::TestApp test;
  std::shared_ptr<testplay::X11Windows> windows;
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
};

void use_proxy(app::AppState& state, std::string scheme, std::uint16_t port) {
  proxy::ProxyConfig config;
  config.enabled = true;
  config.scheme = std::move(scheme);
  config.host = "127.0.0.1";
  config.port = port;
  proxy::set_proxy_config(state.proxy, config);
}

TEST_F(RealPlayer, TrackListsAndTheCommandsThatChangeThem) {
  ASSERT_TRUE(call("play_url", {{"url", peers().url("tracks.mkv")}}).ok);
  Json first = events->wait_for([](const Json& s) {
    return s["audio_tracks"].size() == 2 && s["sub_tracks"].size() == 1 && playing(s);
  });
  ASSERT_FALSE(first.is_null()) << status();
  const Json& audio = first["audio_tracks"];
  EXPECT_EQ(audio[0]["kind"], "audio");
  EXPECT_EQ(audio[0]["lang"], "spa");
  EXPECT_EQ(audio[0]["title"], "Principal");
  EXPECT_EQ(audio[1]["lang"], "eng");
  EXPECT_TRUE(audio[1]["title"].is_null()) << first;
  EXPECT_TRUE(audio[0]["selected"].get<bool>());  // an audio output exists: a track plays
  EXPECT_EQ(first["sub_tracks"][0]["kind"], "sub");
  EXPECT_EQ(first["sub_tracks"][0]["lang"], "spa");
  EXPECT_TRUE(first["seekable"].get<bool>());
  EXPECT_NEAR(first["duration"].get<double>(), 12.0, 0.1);
  EXPECT_EQ(first["volume"].get<double>(), 100.0);

  std::int64_t second = audio[1]["id"].get<std::int64_t>();
  std::int64_t sub = first["sub_tracks"][0]["id"].get<std::int64_t>();
  EXPECT_TRUE(call("player_set_audio", {{"id", second}}).ok);
  EXPECT_TRUE(call("player_set_sub", {{"id", sub}}).ok);
  Json switched = poll([](const Json& s) {
    return s["audio_tracks"][1]["selected"].get<bool>() &&
           s["sub_tracks"][0]["selected"].get<bool>();
  });
  EXPECT_FALSE(switched["audio_tracks"][0]["selected"].get<bool>()) << switched;
  EXPECT_TRUE(switched["sub_tracks"][0]["selected"].get<bool>()) << switched;
  EXPECT_TRUE(call("player_set_sub", {{"id", -1}}).ok);
  EXPECT_FALSE(poll([](const Json& s) {
                 return !s["sub_tracks"][0]["selected"].get<bool>();
               })["sub_tracks"][0]["selected"]
                   .get<bool>());

  EXPECT_TRUE(call("player_set_volume", {{"volume", 150}}).ok);
  EXPECT_TRUE(call("player_set_mute", {{"muted", true}}).ok);
  Json loud = poll([](const Json& s) { return s["muted"].get<bool>(); });
  EXPECT_EQ(loud["volume"].get<double>(), 130.0);
  EXPECT_TRUE(loud["muted"].get<bool>());

  EXPECT_TRUE(call("player_set_pause", {{"paused", true}}).ok);
  Json paused = poll([](const Json& s) { return s["paused"].get<bool>(); });
  EXPECT_TRUE(paused["paused"].get<bool>());
  EXPECT_FALSE(paused["buffering"].get<bool>());  // paused by the user is not buffering

  // A seek sends a status at once, at the new place.
  events->clear();
  EXPECT_TRUE(call("player_seek", {{"pos", 9.0}}).ok);
  Json sought = events->wait_for([](const Json& s) { return s["time_pos"].get<double>() >= 8.9; });
  ASSERT_FALSE(sought.is_null()) << status();
  EXPECT_LT(sought["time_pos"].get<double>(), 10.0);
}

TEST_F(RealPlayer, AStreamThatFailsLeavesThePlayerReportingTheNextOne) {
  ASSERT_TRUE(call("play_url", {{"url", peers().url("missing.ts")}}).ok);
  // The failed stream is reported, and the player stays.
  Json failed = events->wait_for([](const Json& s) { return !s["active"].get<bool>(); });
  ASSERT_FALSE(failed.is_null()) << status();
  ASSERT_TRUE(call("play_url", {{"url", peers().url("clip.ts")}}).ok);
  EXPECT_FALSE(events->wait_for(playing).is_null()) << status();
}

// A (12 s, playing from 9 s) sends statuses up to the moment B (4 s) loads; none of A's may
// reach the page once B's load has been answered, whether read just before the load or while
// mpv still reports A right after it.
TEST_F(RealPlayer, NoStatusOfThePreviousPlayArrivesAfterTheNextLoadReturned) {
  auto a_playing = [](const Json& s) {
    return playing(s) && s["time_pos"].get<double>() >= 9.0 && s["duration"].get<double>() > 11.0;
  };
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(call("play_url", {{"url", peers().url("tracks.mkv")}, {"start", 9.0}}).ok);
    ASSERT_FALSE(events->wait_for(a_playing).is_null()) << status();
    ASSERT_TRUE(call("play_url", {{"url", peers().url("short.ts")}}).ok);
    events->clear();
    std::vector<Json> after;
    Json b = events->wait_for([&](const Json& s) {
      after.push_back(s);
      return playing(s) && s["duration"].get<double>() > 3.0;
    });
    ASSERT_FALSE(b.is_null()) << status();
    for (const Json& s : after) {
      EXPECT_LT(s["duration"].get<double>(), 5.0) << "round " << round << ": " << s;
      EXPECT_LT(s["time_pos"].get<double>(), 5.0) << "round " << round << ": " << s;
    }
  }
}

TEST_F(RealPlayer, WithAProxyInUseWhatAPlaylistNamesGoesThroughItOrIsRefused) {
  testnet::Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready());
  CountingListener target;  // stands in for every server a stream would reach directly
  std::string at = target.address();
  testing::write_file(peers().clips() / "around.m3u8",
                      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:12\n"
                      "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:12.0,\nrtmp://" +
                          at + "/live/segment\n#EXT-X-ENDLIST\n");
  // Served as audio/x-mpegurl: a playlist libmpv opens entry by entry, the clip last.
  testing::write_file(peers().clips() / "around.m3u",
                      "#EXTM3U\n#EXTINF:-1,a\nrtsp://" + at + "/s\n#EXTINF:-1,b\nrtmp://" + at +
                          "/live/s\n#EXTINF:-1,c\nmmsh://" + at + "/s\n#EXTINF:-1,d\n" +
                          peers().url("around.m3u8") + "\n#EXTINF:-1,e\nRTSP://" + at +
                          "/upper\n#EXTINF:-1,f\n" + peers().url("clip.ts") + "\n");
  use_proxy(test.app(), "http", proxy.port());
  ASSERT_TRUE(call("play_url", {{"url", peers().url("around.m3u")}}).ok);
  EXPECT_FALSE(events->wait_for(playing).is_null()) << status();  // the entries before it tried
  EXPECT_EQ(target.connections(), 0);
  std::string seen = peers().seen();
  EXPECT_NE(seen.find("/around.m3u8\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("/clip.ts\n"), std::string::npos) << seen;

  // Without a proxy the same list plays its entries as they are.
  proxy::set_proxy_config(test.app().proxy, proxy::ProxyConfig{});
  ASSERT_TRUE(call("stop", Json::object()).ok);
  ASSERT_TRUE(call("play_url", {{"url", peers().url("around.m3u")}}).ok);
  for (int i = 0; i < 300 && target.connections() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(target.connections(), 0);
}

TEST_F(RealPlayer, WithAProxyInUseTheDesktopsNoProxyListSendsNothingDirect) {
  testnet::Tinyproxy http_proxy;
  bridge::testing::MicroSocks socks;
  ASSERT_TRUE(http_proxy.ready() && socks.ready());
  test.app().playback.bridge = bridge::make_proxy_bridge(test.app().proxy);
  // FFmpeg reads the list for plain connections and again in its TLS layer; these plays are
  // plain http.
  struct Case {
    const char* variable;
    const char* list;
    const char* scheme;  // of the proxy in use
    std::uint16_t port;
  } cases[] = {
      {"no_proxy", "127.0.0.1", "http", http_proxy.port()},
      {"no_proxy", "*", "socks5", socks.port()},
      {"NO_PROXY", "*", "http", http_proxy.port()},
      {"no_proxy", "localhost,127.0.0.1", "socks5", socks.port()},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.variable) + "=" + c.list + ", " + c.scheme + " proxy";
    setenv(c.variable, c.list, 1);
    take_desktop_proxy();
    EXPECT_EQ(std::getenv("no_proxy"), nullptr) << what;
    EXPECT_EQ(std::getenv("NO_PROXY"), nullptr) << what;
    use_proxy(test.app(), c.scheme, c.port);

    const DoorCounts door = play_through_door(what);
    EXPECT_EQ(door.direct, 0) << what;
    EXPECT_GT(door.proxied, 0) << what;
  }
}

// FFmpeg takes only an "http://" proxy and connects straight to the stream's host when given any
// other. A proxy in use that the player cannot speak to plays nothing instead.
TEST_F(RealPlayer, AProxyInUseThePlayerCannotSpeakToPlaysNothingRatherThanGoAroundIt) {
  testnet::Tinyproxy http_proxy;
  ASSERT_TRUE(http_proxy.ready());
  test.app().playback.bridge = bridge::make_proxy_bridge(test.app().proxy);
  for (const char* scheme : {"https", "httpx", "HTTP"}) {
    use_proxy(test.app(), scheme, http_proxy.port());

    CountingDoor door(media_port());
    events->clear();
    Reply played = call("play_url", {{"url", door.url("clip.ts")}});
    // Until the stream, once started, plays or fails: through the bridge, which carries only
    // SOCKS, it fails.
    if (played.ok &&
        !events->wait_for([](const Json& s) { return s["active"].get<bool>(); }).is_null())
      events->wait_for([](const Json& s) { return !s["active"].get<bool>() || playing(s); });
    if (std::string_view(scheme) == "https") {
      EXPECT_EQ(played.error(),
                "no se pudo aplicar el proxy al reproductor: el reproductor no usa proxies https");
    } else {
      EXPECT_TRUE(played.ok) << scheme;
      EXPECT_FALSE(playing(status())) << scheme;
    }
    ASSERT_TRUE(call("stop", Json::object()).ok);
    ASSERT_TRUE(test.app().playback.mpv.workers.wait_idle(std::chrono::seconds(30))) << scheme;
    EXPECT_EQ(door.direct(), 0) << scheme;
    EXPECT_EQ(door.proxied(), 0) << scheme;
  }
}

TEST_F(RealPlayer, WithoutAProxyInUseThePlayerFollowsTheDesktopsProxyAndItsNoProxyList) {
  testnet::Tinyproxy desktop;
  ASSERT_TRUE(desktop.ready());
  struct Case {
    const char* variable;  // of the list; none: no list
    const char* list;
    bool direct;
  } cases[] = {
      {"no_proxy", "127.0.0.1", true},
      {"NO_PROXY", "localhost, 127.0.0.1", true},
      {"no_proxy", "*", true},
      {"no_proxy", "other.example,.example", false},
      {nullptr, "", false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.variable ? c.variable : "no list") + "=" + c.list;
    setenv("http_proxy", desktop.url().c_str(), 1);
    if (c.variable) setenv(c.variable, c.list, 1);
    take_desktop_proxy();
    EXPECT_EQ(std::getenv("http_proxy"), nullptr) << what;

    const DoorCounts door = play_through_door(what);
    EXPECT_EQ(door.direct > 0, c.direct) << what;
    EXPECT_EQ(door.proxied > 0, !c.direct) << what;
  }
}

// The desktop's proxy in every form the HTTP clients take it (no scheme, only the upper-case
// name, all_proxy, a SOCKS one with credentials): the stream's requests all reach the server
// through it, none straight from the player.
TEST_F(RealPlayer, WithoutAProxyInUseThePlayerTakesTheDesktopsProxyInEveryFormTheClientsTake) {
  testnet::Tinyproxy desktop;
  bridge::testing::MicroSocks socks(bridge::testing::Credentials{"alice", "s3cr:t@"});
  ASSERT_TRUE(desktop.ready() && socks.ready());
  test.app().playback.bridge = bridge::make_proxy_bridge(test.app().proxy);
  const std::string at = "127.0.0.1:" + std::to_string(desktop.port());
  struct Case {
    const char* variable;
    std::string value;
  } cases[] = {
      {"http_proxy", at},
      {"HTTP_PROXY", "http://" + at},
      {"HTTP_PROXY", at},
      {"ALL_PROXY", at},
      {"http_proxy", "socks5h://alice:s3cr%3At%40@127.0.0.1:" + std::to_string(socks.port())},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.variable) + "=" + c.value;
    setenv(c.variable, c.value.c_str(), 1);
    take_desktop_proxy();
    EXPECT_EQ(std::getenv(c.variable), nullptr) << what;

    const DoorCounts door = play_through_door(what);
    EXPECT_EQ(door.direct, 0) << what;
    EXPECT_GT(door.proxied, 0) << what;
  }
}

// The desktop's http_proxy and https_proxy naming two SOCKS servers: an https stream goes through
// the https one, an http stream through the http one, each by the bridge.
TEST_F(RealPlayer, WithoutAProxyInUseAStreamTakesTheDesktopsSocksProxyForItsScheme) {
  testnet::Child tls_server(
      std::vector<std::string>{"python3", testnet::source_path("tests/support/media_server.py"),
                               peers().clips().string(), "--tls"});
  const std::optional<std::string> tls_port = tls_server.read_line(std::chrono::seconds(30));
  ASSERT_TRUE(tls_port.has_value()) << "the https media server did not start";
  bridge::testing::ScriptedSocks for_http;
  bridge::testing::ScriptedSocks for_https;
  ASSERT_TRUE(for_http.ready() && for_https.ready());
  test.app().playback.bridge = bridge::make_proxy_bridge(test.app().proxy);
  test.app().proxy.set_desktop_proxy(
      {.http_proxy = "socks5://127.0.0.1:" + std::to_string(for_http.port()),
       .https_proxy = "socks5://127.0.0.1:" + std::to_string(for_https.port())});
  struct Case {
    std::string url;
    int port;
    bridge::testing::ScriptedSocks& dialled;
    bridge::testing::ScriptedSocks& passed_over;
  } cases[] = {
      {"https://127.0.0.1:" + *tls_port + "/clip.ts", std::stoi(*tls_port), for_https, for_http},
      {peers().url("clip.ts"), media_port(), for_http, for_https},
  };
  for (const Case& c : cases) {
    events->clear();
    ASSERT_TRUE(call("play_url", {{"url", c.url}}).ok) << c.url;
    EXPECT_FALSE(events->wait_for(playing).is_null()) << c.url << status();
    EXPECT_TRUE(call("stop", Json::object()).ok) << c.url;
    EXPECT_TRUE(test.app().playback.mpv.workers.wait_idle(std::chrono::seconds(30))) << c.url;
    // Every dial of the play is told by now: those past the first follow at once.
    const nlohmann::json first = c.dialled.next_dial();
    ASSERT_TRUE(first.is_object()) << c.url;
    for (nlohmann::json dial = first; dial.is_object();
         dial = c.dialled.next_dial(std::chrono::milliseconds(200)))
      EXPECT_EQ(dial.value("port", 0), c.port) << c.url;
    EXPECT_TRUE(c.passed_over.next_dial(std::chrono::milliseconds(200)).is_null()) << c.url;
  }
}

// A proxy that asks for a login gets the one the HTTP clients send: a user name without a
// password as "user:", reserved bytes as typed, from the proxy in use and from the desktop's.
TEST_F(RealPlayer, AProxyThatAsksForALoginGetsTheUserAndPasswordTheClientsSend) {
  testnet::Tinyproxy behind;
  ASSERT_TRUE(behind.ready());
  struct Case {
    const char* what;
    std::string expected;                           // the decoded "user:password" the door lets in
    std::optional<std::string> username, password;  // of the proxy in use; none: the desktop's
    const char* desktop = nullptr;                  // its http_proxy, "{}" for host:port
  } cases[] = {
      {"in use, user without a password", "user:", "user", std::nullopt},
      {"in use, user with an empty password", "user:", "user", ""},
      {"in use, reserved bytes", "us@r:x:p%:@/ #?\xc3\xa9+", "us@r:x", "p%:@/ #?\xc3\xa9+"},
      {"desktop, no scheme, user without a password", "user:", std::nullopt, std::nullopt,
       "user@{}"},
      {"desktop, encoded bytes", "us@r:p:%", std::nullopt, std::nullopt,
       "http://us%40r:p%3A%25@{}"},
  };
  for (const Case& c : cases) {
    LoginDoor login(c.expected, behind.port());
    const std::string at = "127.0.0.1:" + std::to_string(login.port());
    if (c.desktop) {
      std::string value = c.desktop;
      value.replace(value.find("{}"), 2, at);
      test.app().proxy.set_desktop_proxy({.http_proxy = value});
      proxy::set_proxy_config(test.app().proxy, proxy::ProxyConfig{});
    } else {
      proxy::set_proxy_config(test.app().proxy,
                              {true, "http", "127.0.0.1", login.port(), c.username, c.password});
    }
    const DoorCounts door =
        play_through_door(c.what, [&] { return ", turned away: " + login.refused(); });
    EXPECT_GT(login.let_in(), 0) << c.what;
    EXPECT_EQ(door.direct, 0) << c.what;
    EXPECT_GT(door.proxied, 0) << c.what;
  }
}

TEST_F(RealPlayer, AnAddressPlaysInAnyCaseAndReachesTheServerWhole) {
  std::string clip = peers().url("clip.ts");
  ASSERT_TRUE(call("play_url", {{"url", "HTTP" + clip.substr(4)}}).ok);
  EXPECT_FALSE(events->wait_for(playing).is_null()) << status();

  testnet::Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready());
  std::string base = clip + "?pad=";
  for (bool proxied : {false, true}) {
    if (proxied) use_proxy(test.app(), "http", proxy.port());
    std::string pad(kMaxStreamUrlBytes - base.size(), proxied ? 'p' : 'd');
    ASSERT_TRUE(call("play_url", {{"url", base + pad}}).ok);
    std::string whole = "/clip.ts?pad=" + pad + "\n";
    for (int i = 0; i < 300 && peers().seen().find(whole) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(peers().seen().find(whole), std::string::npos) << proxied;
  }
  EXPECT_EQ(call("play_url", {{"url", base + std::string(kMaxStreamUrlBytes, 'x')}}).error(),
            "URL no admitida: la dirección supera los 4095 bytes");
}

TEST_F(RealPlayer, AHugeRectangleLeavesTheVideoInsideItsWindow) {
  ASSERT_TRUE(call("play_url", {{"url", peers().url("clip.ts")}}).ok);
  ASSERT_FALSE(events->wait_for(playing).is_null());
  app::NativeHandle video = test.app().playback.video_window.load();
  ASSERT_TRUE(call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", 1e9}, {"h", 1e9}, {"vh", 360}}).ok);
  auto size = windows->size_of(video);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 360);
  double at = status()["time_pos"].get<double>();
  EXPECT_GT(poll([at](const Json& s) { return s["time_pos"].get<double>() > at + 1.0; })["time_pos"]
                .get<double>(),
            at + 1.0);  // and it plays on
}

TEST_F(RealPlayer, PlacementAndPipMoveTheRealWindow) {
  ASSERT_TRUE(call("play_url", {{"url", peers().url("clip.ts")}}).ok);
  ASSERT_FALSE(events->wait_for(playing).is_null());
  app::NativeHandle video = test.app().playback.video_window.load();
  ASSERT_NE(video, 0u);
  auto main = windows->native_window("main");
  EXPECT_EQ(windows->parent_of(video), main->handle);

  windows->add("pip", 440, 300);
  EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  EXPECT_EQ(windows->parent_of(video), windows->native_window("pip")->handle);
  // Closing pip while it holds the video: back into main, and playing goes on there.
  playback::move_video_to_main(test.app().playback, "pip");
  EXPECT_EQ(windows->parent_of(video), main->handle);
  EXPECT_FALSE(test.app().playback.pip_mode.load());
  ASSERT_TRUE(call("play_url", {{"url", peers().url("tracks.mkv")}}).ok);
  events->clear();
  EXPECT_FALSE(events->wait_for(playing).is_null());
  EXPECT_EQ(test.app().playback.video_window.load(), video);  // the same window serves on

  EXPECT_TRUE(call("set_pip", {{"enabled", true}}).ok);
  EXPECT_TRUE(call("stop", Json::object()).ok);  // stop in pip: back in main, hidden
  EXPECT_EQ(windows->parent_of(video), main->handle);
}

TEST_F(RealPlayer, PlayersAfterAStopGetTheOutputTheFirstSettledOn) {
  // The program's own list. Here libmpv refuses gpu (a software renderer) and goes on to x11;
  // a player probing gpu again would take the process down when its x11 output closes.
  std::string url = peers().url("clip.ts");
  for (int i = 0; i < 3; ++i) {
    events->clear();
    ASSERT_TRUE(call("play_url", {{"url", url}}).ok) << i;
    ASSERT_FALSE(events->wait_for(playing).is_null()) << i << status();
    ASSERT_TRUE(call("stop", Json::object()).ok) << i;
    ASSERT_TRUE(test.app().playback.mpv.workers.wait_idle(std::chrono::seconds(30))) << i;
  }
  EXPECT_EQ(test.app().playback.mpv.outputs->for_new_player(windows->output), "x11");
}

TEST_F(RealPlayer, TwoHundredStopsThenPlaysEndWithTheThreadsOfTheStart) {
  windows->output = "x11";  // the loop measures threads, not the output probe
  int before = thread_count();
  std::string url = peers().url("clip.ts");
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(call("play_url", {{"url", url}}).ok) << i;
    ASSERT_TRUE(call("stop", Json::object()).ok) << i;
  }
  // The last player after a quick stop still reports: its event thread is its own.
  ASSERT_TRUE(call("play_url", {{"url", url}}).ok);
  events->clear();
  EXPECT_FALSE(events->wait_for(playing).is_null()) << status();
  ASSERT_TRUE(call("stop", Json::object()).ok);
  ASSERT_TRUE(test.app().playback.mpv.workers.wait_idle(std::chrono::seconds(60)));
  int after = thread_count();
  for (int i = 0; i < 100 && after > before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = thread_count();
  }
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace lumora::mpv
