// The live, movie and series fetchers against the fake provider's generated catalogue (records
// in the loose shapes real providers send), and their handling of unreadable items.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "xtream/xtream_fixture.hpp"

namespace lumora::xtream {
namespace {

using net::CommandErrorKind;
using testing::TaskRunner;

const std::vector<std::string> kLiveGroups = {"Noticias", "Deportes", "Cine"};
const std::vector<std::string> kLivePrefixes = {
    "ES: La 1",      "ES: Antena 3", "MX: Canal Once", "AR: Telefe",   "FR: TF1 Séries",
    "DE: Das Erste", "UK: BBC One",  "PT: RTP Açores", "PL: TVP Łódź", "US: \"The\" News\\Hub"};

// The group the generated catalogue gives item n of a section with three categories.
std::optional<std::string> generated_group(int n, const std::vector<std::string>& names) {
  if (n % 13 == 0 || n % 17 == 0) return std::nullopt;
  return names[static_cast<size_t>((n - 1) % 3)];
}

class Catalogue : public testnet::FakeProviderSuite<Catalogue> {
 public:
  static testnet::FakeProviderOptions provider_options() {
    return {.user = "us er@x", .password = "clave/ñ", .live = 40, .vod = 30, .series = 20};
  }

 protected:
  XtreamResult<std::vector<store::ChannelIn>> live() {
    return runner_.run(fetch_xtream_live(testing::clients(), fake_->api_url(), fake_->server(),
                                         fake_->user(), fake_->password(), log_));
  }

  TaskRunner runner_;
};

TEST_F(Catalogue, LiveChannelsWithGroupsLogosGuideIdsAndUrls) {
  auto channels = live();
  ASSERT_TRUE(channels.ok()) << channels.error().message;
  ASSERT_EQ(channels->size(), 40u);
  const std::string prefix = fake_->server() + "/live/us%20er%40x/clave%2F%C3%B1/";
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const store::ChannelIn& c = (*channels)[static_cast<size_t>(n - 1)];
    EXPECT_EQ(c.name, kLivePrefixes[static_cast<size_t>((n - 1) % 10)] + " " + std::to_string(n));
    EXPECT_EQ(c.url, prefix + std::to_string(n) + ".ts");
    EXPECT_EQ(c.content_type, "live");
    if (n % 5 == 1 || n % 5 == 2 || n % 5 == 3)
      EXPECT_EQ(c.logo, std::nullopt);
    else
      EXPECT_EQ(c.logo, fake_->server() + "/logos/live/" + std::to_string(n) + ".png");
    std::optional<std::string> tvg[] = {"canal" + std::to_string(n) + ".es", std::nullopt,
                                        std::nullopt, "Canal" + std::to_string(n) + ".tv"};
    EXPECT_EQ(c.tvg_id, tvg[n % 4]);
    EXPECT_EQ(c.group_title, generated_group(n, kLiveGroups));
  }
  // Two requests, categories first, each with the credentials in the query.
  Json log = fake_->log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["key"], "get_live_categories");
  EXPECT_EQ(log[1]["key"], "get_live_streams");
  EXPECT_EQ(log[1]["target"],
            "/player_api.php?username=us+er%40x&password=clave%2F%C3%B1&action=get_live_streams");
}

TEST_F(Catalogue, MoviesTakeTheirExtensionOrMp4) {
  auto movies =
      runner_.run(fetch_xtream_vod(testing::clients(), fake_->api_url(), fake_->server() + "/base",
                                   fake_->user(), fake_->password(), log_));
  ASSERT_TRUE(movies.ok()) << movies.error().message;
  ASSERT_EQ(movies->size(), 30u);
  const char* extensions[] = {"mp4", "mp4", "mkv", "avi", "mp4", "mp4"};
  for (int n = 1; n <= 30; ++n) {
    const store::ChannelIn& m = (*movies)[static_cast<size_t>(n - 1)];
    EXPECT_EQ(m.url, fake_->server() + "/base/movie/us%20er%40x/clave%2F%C3%B1/" +
                         std::to_string(5000000 + n) + "." + extensions[n % 6])
        << n;
    EXPECT_EQ(m.content_type, "movie");
    EXPECT_EQ(m.tvg_id, std::nullopt);
  }
}

TEST_F(Catalogue, SeriesWithCoversAndGroups) {
  auto series = runner_.run(fetch_xtream_series(testing::clients(), fake_->api_url(), fake_->user(),
                                                fake_->password(), log_));
  ASSERT_TRUE(series.ok()) << series.error().message;
  ASSERT_EQ(series->size(), 20u);
  const std::vector<std::string> groups = {"Series españolas", "Series de EE. UU.", "Miniseries"};
  for (int n = 1; n <= 20; ++n) {
    const store::SeriesIn& s = (*series)[static_cast<size_t>(n - 1)];
    EXPECT_EQ(s.series_id, n);
    EXPECT_EQ(s.group_title, generated_group(n, groups)) << n;
    EXPECT_EQ(s.cover.has_value(), n % 5 == 0 || n % 5 == 4) << n;
  }
}

TEST_F(Catalogue, AnUnreadableItemIsSkippedAndCountedTheRestKept) {
  Json categories = Json::array({{{"category_id", "1"}, {"category_name", "Uno"}},
                                 {{"category_id", 5}, {"category_name", "número como id"}},
                                 {{"category_id", "1"}, {"category_name", "Uno bis"}},
                                 {{"category_id", "2"}, {"category_name", ""}}});
  Json items = Json::array({
      {{"name", "A"}, {"stream_id", 1}, {"category_id", "1"}},
      {{"name", nullptr}, {"stream_id", 2}},
      {{"name", "C"}, {"stream_id", "3"}, {"category_id", Json::object()}},
      Json::array({"D", "4", " http://logo ", "2", "  "}),
      {{"name", "E"}, {"stream_id", 4.5}},
      "not a record",
      {{"name", "F"}, {"stream_id", 6}, {"category_id", " 1"}, {"stream_icon", "   "}},
  });
  ASSERT_TRUE(fake_->answer("get_live_categories", {{"json", categories}}));
  ASSERT_TRUE(fake_->answer("get_live_streams", {{"json", items}}));
  auto channels = live();
  ASSERT_TRUE(channels.ok()) << channels.error().message;
  ASSERT_EQ(channels->size(), 3u);
  EXPECT_EQ((*channels)[0].name, "A");
  EXPECT_EQ((*channels)[0].group_title, "Uno bis");  // the later category of an id wins
  EXPECT_EQ((*channels)[1].name, "D");
  EXPECT_EQ((*channels)[1].logo, " http://logo ");
  EXPECT_EQ((*channels)[1].group_title, "");  // an empty name is a group, not none
  EXPECT_EQ((*channels)[1].tvg_id, std::nullopt);
  EXPECT_EQ((*channels)[2].name, "F");
  EXPECT_EQ((*channels)[2].group_title, std::nullopt);
  EXPECT_EQ((*channels)[2].logo, std::nullopt);
  std::string log = log_text();
  EXPECT_NE(log.find("get_live_categories: 1 elemento ilegible omitido\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("get_live_streams: 4 elementos ilegibles omitidos\n"), std::string::npos)
      << log;
  // One request each: skipping is no failure.
  EXPECT_EQ(fake_->log().size(), 2u);
}

TEST_F(Catalogue, AnUnreadableBodyIsRetriedAndFailsTheSection) {
  ASSERT_TRUE(fake_->answer("get_live_streams", {{"raw", "[{\"name\":\"A\",\"stream_id\":1},"}}));
  auto channels = live();
  ASSERT_FALSE(channels.ok());
  EXPECT_EQ(channels.error().kind, CommandErrorKind::Provider);
  EXPECT_TRUE(channels.error().message.starts_with(
      "no se pudo cargar get_live_streams despues de 3 intentos: respuesta JSON no valida: "))
      << channels.error().message;
  EXPECT_EQ(testing::requests_of(*fake_, "get_live_streams").size(), 3u);
}

TEST_F(Catalogue, AFailedCategoryListLeavesTheItemsUnrequested) {
  ASSERT_TRUE(fake_->script("get_live_categories", Json::array({{{"status", 403}}})));
  auto channels = live();
  ASSERT_FALSE(channels.ok());
  EXPECT_EQ(channels.error().kind, CommandErrorKind::Account);
  EXPECT_EQ(channels.error().message, "get_live_categories: respuesta HTTP 403 Forbidden");
  EXPECT_TRUE(testing::requests_of(*fake_, "get_live_streams").empty());
}

TEST_F(Catalogue, RejectedCredentialsOnTheItemList) {
  ASSERT_TRUE(fake_->credentials("otro", "otra"));
  auto channels = live();
  ASSERT_FALSE(channels.ok());
  EXPECT_EQ(channels.error().kind, CommandErrorKind::Account);
  EXPECT_EQ(channels.error().message, "get_live_categories: credenciales rechazadas (auth = 0)");
}

TEST_F(Catalogue, AListCutShortIsAConnectionFailure) {
  ASSERT_TRUE(fake_->answer("get_live_streams", {{"cut_after", 300}}));
  auto channels = live();
  ASSERT_FALSE(channels.ok());
  EXPECT_EQ(channels.error().kind, CommandErrorKind::Connection);
  EXPECT_TRUE(channels.error().message.starts_with(
      "no se pudo cargar get_live_streams despues de 3 intentos: respuesta incompleta: "))
      << channels.error().message;
}

// A list is read up to its bound and no further: the entry after it fails the section at once,
// not retried, in the words of an M3U list over its bound; a list at the bound is read whole.
// The fake provider's smallest records keep a million of them to a few MiB.
TEST_F(Catalogue, EachListHoldsAtMostTheBoundOfEntries) {
  const auto bound = static_cast<int64_t>(import::kMaxListEntries);
  ASSERT_TRUE(fake_->catalogue({{"tiny", true}, {"live", bound + 1}, {"vod", bound}}));
  {
    auto movies =
        runner_.run(fetch_xtream_vod(testing::clients(), fake_->api_url(), fake_->server(),
                                     fake_->user(), fake_->password(), log_));
    ASSERT_TRUE(movies.ok()) << movies.error().message;
    EXPECT_EQ(movies->size(), import::kMaxListEntries);
    EXPECT_EQ(movies->back().url, fake_->server() + "/movie/us%20er%40x/clave%2F%C3%B1/" +
                                      std::to_string(bound) + ".mp4");
  }
  auto channels = live();
  ASSERT_FALSE(channels.ok()) << channels->size() << " entries";
  EXPECT_TRUE(channels.error().over_limit);
  EXPECT_EQ(channels.error().kind, CommandErrorKind::Provider);
  EXPECT_EQ(channels.error().message, "la lista supera el maximo de 1000000 canales");
  EXPECT_EQ(testing::requests_of(*fake_, "get_live_streams").size(), 1u);
}

// Clients whose lists have no stall limit: only the reading can end a transfer that pauses.
ProviderClients clients_without_stall_limit() {
  proxy::ProxyState none;
  net::HttpClientSettings lists = net::api_list_client_settings(none);
  lists.stall_timeout_ms = 0;
  return {testing::api_client(), std::make_shared<const net::HttpClient>(lists), nullptr,
          testing::import_bound()};
}

// Waits (a minute at most) until the provider has ended its reply to the request at index of
// action, and gives its log entry.
Json ended_request(const testnet::FakeProvider& fake, const std::string& action, size_t index) {
  Json entry;
  for (int wait = 0; wait < 600; ++wait) {
    auto requests = testing::requests_of(fake, action);
    if (requests.size() > index) entry = requests[index];
    if (!entry.is_null() && !entry["ended"].is_null()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return entry;
}

// A list far over the bound that pauses right after the entry past it and then trickles: the
// section fails on that entry, the client closing the transfer while the provider still pauses,
// so nothing after the pause was ever sent.
TEST_F(Catalogue, AListOverTheBoundEndsOnTheEntryPastItWhateverFollows) {
  const size_t past = import::kMaxListEntries + 1;
  // The tiny live list is "[" and records ["",n] joined by ",": where record `past` ends.
  uint64_t end = 1;
  for (size_t n = 1; n <= past; ++n) end += 5 + std::to_string(n).size() + (n > 1 ? 1 : 0);
  ASSERT_TRUE(fake_->catalogue({{"tiny", true}, {"live", 3 * import::kMaxListEntries}}));
  // Long enough for a sanitized build on a busy machine to read a million entries meanwhile.
  ASSERT_TRUE(fake_->answer(
      "get_live_streams",
      {{"stall_after", end}, {"stall_for", 300}, {"drip", {16, 0.5}}, {"drip_from", end}}));
  auto channels =
      runner_.run(fetch_xtream_live(clients_without_stall_limit(), fake_->api_url(),
                                    fake_->server(), fake_->user(), fake_->password(), log_));
  ASSERT_FALSE(channels.ok()) << channels->size() << " entries";
  EXPECT_TRUE(channels.error().over_limit);
  EXPECT_EQ(channels.error().message, "la lista supera el maximo de 1000000 canales");
  auto requests = testing::requests_of(*fake_, "get_live_streams");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["sent"], end);
  // The provider sees the client leave while it pauses.
  Json request = ended_request(*fake_, "get_live_streams", 0);
  EXPECT_EQ(request["ended"], "closed by client");
  EXPECT_EQ(request["sent"], end);
}

// The same for a list whose reading fails before its end: each attempt ends on the broken byte,
// not when the provider's pause is over.
TEST_F(Catalogue, AListThatBreaksAndThenPausesFailsAtTheBrokenByte) {
  const std::string head = R"([["Uno",1],x)";
  ASSERT_TRUE(fake_->answer(
      "get_live_streams",
      {{"raw", head + R"(,["Dos",2]])"}, {"stall_after", head.size()}, {"stall_for", 300}}));
  auto channels =
      runner_.run(fetch_xtream_live(clients_without_stall_limit(), fake_->api_url(),
                                    fake_->server(), fake_->user(), fake_->password(), log_));
  ASSERT_FALSE(channels.ok());
  EXPECT_EQ(channels.error().kind, CommandErrorKind::Provider);
  EXPECT_TRUE(channels.error().message.starts_with(
      "no se pudo cargar get_live_streams despues de 3 intentos: respuesta JSON no valida: "))
      << channels.error().message;
  for (size_t attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    Json request = ended_request(*fake_, "get_live_streams", attempt);
    EXPECT_EQ(request["ended"], "closed by client");
    EXPECT_EQ(request["sent"], head.size());
  }
}

TEST_F(Catalogue, AListHeldOpenAfterItsValueIsRead) {
  ASSERT_TRUE(fake_->answer("get_live_streams", {{"hold_open", 20}, {"junk", true}}));
  auto channels = live();
  ASSERT_TRUE(channels.ok()) << channels.error().message;
  EXPECT_EQ(channels->size(), 40u);
}

// The import's cancel aborts the request in flight, whether it waits for a reply head or for
// the rest of a list, and the road does not try again. A stall far longer than the clients'
// limits shows the difference: without the abort the section would end as a connection failure.
TEST_F(Catalogue, ACancelEndsTheSectionInFlightWithoutRetry) {
  struct Case {
    std::string key;
    Json outcome;
    std::string message;
  } cases[] = {
      {"get_live_categories", {{"delay_head", 90}}, "get_live_categories: alta cancelada"},
      {"get_live_streams",
       {{"stall_after", 200}, {"stall_for", 90}},
       "get_live_streams: alta cancelada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(fake_->reset());
    ASSERT_TRUE(fake_->answer(c.key, c.outcome));
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
      while (testing::requests_of(*fake_, c.key).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancel.store(true);
    });
    ProviderClients clients = testing::clients();
    clients.cancelled = [&] { return cancel.load(); };
    auto channels = runner_.run(fetch_xtream_live(clients, fake_->api_url(), fake_->server(),
                                                  fake_->user(), fake_->password(), log_));
    canceller.join();
    ASSERT_FALSE(channels.ok());
    EXPECT_EQ(channels.error().kind, CommandErrorKind::Cancelled);
    EXPECT_EQ(channels.error().message, c.message);
    EXPECT_EQ(testing::requests_of(*fake_, c.key).size(), 1u);
  }
}

}  // namespace
}  // namespace lumora::xtream
