// The player's verbs in libmpv's terms, on calls that are recorded: which properties and commands
// each verb sets and runs, the route of a load, and the refusals that fail a verb.
#include <gtest/gtest.h>

#include <set>

#include "mpv/mpv.hpp"
#include "mpv/player_calls.hpp"

namespace lumora::mpv {
namespace {

using Calls = std::vector<std::string>;

// Records each call as "name=value" or the command's words, refusing the names in refuse.
class FakeCalls final : public PlayerCalls {
 public:
  FakeCalls(Calls& log, std::uint64_t version, std::set<std::string> refuse)
      : log_(log), version_(version), refuse_(std::move(refuse)) {}
  std::uint64_t api_version() override { return version_; }
  Status set_flag(const char* name, bool value) override {
    return record(std::string(name) + "=" + (value ? "yes" : "no"), name);
  }
  Status set_double(const char* name, double value) override {
    return record(std::string(name) + "=" + std::to_string(static_cast<int>(value)), name);
  }
  Status set_text(const char* name, const std::string& value) override {
    return record(std::string(name) + "=" + value, name);
  }
  Status command(const std::vector<std::string>& args) override {
    std::string call;
    for (const auto& arg : args) call += (call.empty() ? "" : " ") + arg;
    return record(call, args[0]);
  }
  // Each load is the playlist's next entry, as in libmpv.
  Result<std::int64_t> command_entry(const std::vector<std::string>& args) override {
    LUMORA_TRY(command(args));
    return ++entries_;
  }
  app::PlayerStatus read_status() override { return {}; }

 private:
  Status record(std::string call, const std::string& name) {
    log_.push_back(std::move(call));
    if (refuse_.count(name)) return Err("Raw(-10)");
    return Ok();
  }
  Calls& log_;
  std::uint64_t version_;
  std::set<std::string> refuse_;
  std::int64_t entries_ = 0;
};

// What every load without a proxy in use sets first.
const Calls kDirect = {"http-proxy=",
                       "stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,"
                       "reconnect_on_network_error=1",
                       "demuxer-lavf-o="};
Calls direct_then(Calls rest) {
  Calls calls = kDirect;
  calls.insert(calls.end(), rest.begin(), rest.end());
  return calls;
}
const std::string kAllowed = "protocol_whitelist=[http,https,tls,tcp,httpproxy,crypto,data]";
const app::PlayerRoute kDirectRoute{"", false};

class PlayerVerbs : public ::testing::Test {
 protected:
  // New verbs on calls of this version that refuse refuse.
  app::Player& verbs(std::uint64_t version = 0x20000, std::set<std::string> refuse = {}) {
    log.clear();
    generation = std::make_shared<PlayGeneration>();
    player = make_player_verbs(std::make_unique<FakeCalls>(log, version, std::move(refuse)),
                               proxied, generation);
    return *player;
  }

  Calls log;
  std::shared_ptr<std::atomic<bool>> proxied = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<PlayGeneration> generation;
  std::unique_ptr<app::Player> player;
};

TEST_F(PlayerVerbs, ALoadSetsItsRouteThenLoads) {
  ASSERT_TRUE(verbs().load("http://127.0.0.1:1/a.ts", std::nullopt, kDirectRoute).ok());
  EXPECT_EQ(log, direct_then({"loadfile http://127.0.0.1:1/a.ts replace"}));
  EXPECT_FALSE(proxied->load());

  // Without a proxy in use, the desktop's proxy.
  ASSERT_TRUE(verbs().load("http://h/a", std::nullopt, {"http://desktop:3128", false}).ok());
  EXPECT_EQ(log[0], "http-proxy=http://desktop:3128");
  EXPECT_EQ(log.back(), "loadfile http://h/a replace");

  // Through the proxy only what it carries is opened, inside HLS lists too.
  ASSERT_TRUE(verbs()
                  .load("https://127.0.0.1:1/a.m3u8", std::nullopt, {"http://127.0.0.1:1080", true})
                  .ok());
  EXPECT_EQ(log,
            (Calls{"http-proxy=http://127.0.0.1:1080",
                   "stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,"
                   "reconnect_on_network_error=1," +
                       kAllowed,
                   "demuxer-lavf-o=" + kAllowed, "loadfile https://127.0.0.1:1/a.m3u8 replace"}));
  EXPECT_TRUE(proxied->load());  // the load check admits only what the proxy carries
  ASSERT_TRUE(player->load("http://h/a", std::nullopt, kDirectRoute).ok());
  EXPECT_FALSE(proxied->load());
}

TEST_F(PlayerVerbs, TheStartOptionByClientVersion) {
  struct Case {
    std::optional<double> start;
    std::uint64_t version;
    std::string load;
  } cases[] = {
      {std::nullopt, 0x20000, "loadfile http://h/a replace"},
      {std::nullopt, 0x20005, "loadfile http://h/a replace"},
      {0.0004, 0x20000, "loadfile http://h/a replace start=0.000"},
      {90, 0x20002, "loadfile http://h/a replace start=90.000"},
      {90, 0x20003, "loadfile http://h/a replace 0 start=90.000"},
      {12.3456, 0x20005, "loadfile http://h/a replace 0 start=12.346"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(verbs(c.version).load("http://h/a", c.start, kDirectRoute).ok());
    EXPECT_EQ(log, direct_then({c.load})) << c.version;
  }
}

TEST_F(PlayerVerbs, RefusalsOfTheRouteAndOfTheLoad) {
  const app::PlayerRoute through{"http://x:t2@127.0.0.1:4001", true};
  // Through the proxy in use, the stream plays as the route says or not at all.
  EXPECT_EQ(verbs(0x20000, {"demuxer-lavf-o"}).load("http://h/a", std::nullopt, through).error(),
            "no se pudo aplicar el proxy al reproductor: Raw(-10)");
  EXPECT_EQ(log.back(), "demuxer-lavf-o=" + kAllowed);  // and nothing loaded
  EXPECT_EQ(verbs(0x20000, {"http-proxy"}).load("http://h/a", std::nullopt, through).error(),
            "no se pudo aplicar el proxy al reproductor: Raw(-10)");
  EXPECT_EQ(log, Calls{"http-proxy=http://x:t2@127.0.0.1:4001"});

  // Without a proxy in use the settings go back and a refusal is ignored.
  ASSERT_TRUE(verbs(0x20000, {"http-proxy", "stream-lavf-o", "demuxer-lavf-o"})
                  .load("http://h/a", std::nullopt, kDirectRoute)
                  .ok());
  EXPECT_EQ(log, direct_then({"loadfile http://h/a replace"}));

  EXPECT_EQ(verbs(0x20000, {"loadfile"}).load("http://h/a", std::nullopt, kDirectRoute).error(),
            "error al cargar la URL: Raw(-10)");
  EXPECT_EQ(verbs(0x20000, {"pause"}).set_pause(false).error(), "Raw(-10)");
}

TEST_F(PlayerVerbs, EachVerbInLibmpvsTerms) {
  using app::TrackKind;
  struct Case {
    std::function<Status(app::Player&)> verb;
    std::string call;
  } cases[] = {
      {[](app::Player& p) { return p.seek(75.5); }, "seek 75.500 absolute"},
      {[](app::Player& p) { return p.seek(75.25); }, "seek 75.250 absolute"},
      {[](app::Player& p) { return p.set_volume(130); }, "volume=130"},
      {[](app::Player& p) { return p.set_volume(0); }, "volume=0"},
      {[](app::Player& p) { return p.set_volume(55); }, "volume=55"},
      {[](app::Player& p) { return p.select_track(TrackKind::kAudio, 2); }, "aid=2"},
      {[](app::Player& p) { return p.select_track(TrackKind::kAudio, std::nullopt); }, "aid=no"},
      {[](app::Player& p) { return p.select_track(TrackKind::kSub, 3); }, "sid=3"},
      {[](app::Player& p) { return p.select_track(TrackKind::kSub, std::nullopt); }, "sid=no"},
      {[](app::Player& p) { return p.set_mute(true); }, "mute=yes"},
      {[](app::Player& p) { return p.set_pause(true); }, "pause=yes"},
      {[](app::Player& p) { return p.set_pause(false); }, "pause=no"},
      {[](app::Player& p) { return p.stop(); }, "stop"},
  };
  app::Player& player = verbs();
  for (const Case& c : cases) {
    log.clear();
    EXPECT_TRUE(c.verb(player).ok()) << c.call;
    EXPECT_EQ(log, Calls{c.call});
  }
}

// A status is marked on the event thread when read (the generation, the entry last started) and
// checked on the main thread when sent.
TEST_F(PlayerVerbs, AStatusReadBeforeALoadOrStopOrBeforeTheLoadsFileStartedIsDropped) {
  app::Player& player = verbs();
  EXPECT_TRUE(generation->deliverable(generation->mark(0)));  // a new player's own statuses

  // Read while A played, then B's load is answered, then the status is sent: dropped.
  ASSERT_TRUE(player.load("http://h/a", std::nullopt, kDirectRoute).ok());  // entry 1
  PlayGeneration::Mark of_a = generation->mark(1);
  EXPECT_TRUE(generation->deliverable(of_a));
  ASSERT_TRUE(player.load("http://h/b", std::nullopt, kDirectRoute).ok());  // entry 2
  EXPECT_FALSE(generation->deliverable(of_a));

  // Read after B's load but before B's file started (mpv still on A): dropped; from B's start
  // on, and for an entry B redirected to, sent.
  EXPECT_FALSE(generation->deliverable(generation->mark(1)));
  EXPECT_TRUE(generation->deliverable(generation->mark(2)));
  EXPECT_TRUE(generation->deliverable(generation->mark(3)));

  // A stop drops what was read before it and all that comes after.
  PlayGeneration::Mark of_b = generation->mark(2);
  ASSERT_TRUE(player.stop().ok());
  EXPECT_FALSE(generation->deliverable(of_b));
  EXPECT_FALSE(generation->deliverable(generation->mark(2)));

  // A load that fails lets nothing of the file before it through.
  app::Player& refusing = verbs(0x20000, {"loadfile"});
  EXPECT_FALSE(refusing.load("http://h/a", std::nullopt, kDirectRoute).ok());
  EXPECT_FALSE(generation->deliverable(generation->mark(0)));
}

TEST(PlayerTexts, SecondsWithThreeDecimals) {
  EXPECT_EQ(seconds_text(75.5), "75.500");
  EXPECT_EQ(seconds_text(75.25), "75.250");
  EXPECT_EQ(seconds_text(0), "0.000");
  EXPECT_EQ(seconds_text(0.0004), "0.000");
  EXPECT_EQ(seconds_text(90), "90.000");
}

}  // namespace
}  // namespace lumora::mpv
