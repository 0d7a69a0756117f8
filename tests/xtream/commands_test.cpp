// The four detail commands through the real dispatcher against the fake provider: each
// command's exact JSON reply, the replies without a request, the error codes, the bounds of a
// reply, and no password, user name or address in the log or on standard error after the
// failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/recording_call.hpp"
#include "xtream/detail_readers.hpp"
#include "xtream/xtream_fixture.hpp"

namespace lumora::xtream {
namespace {

using lumora::testing::Reply;
using lumora::testing::TestApp;

class DetailCommands : public testnet::FakeProviderSuite<DetailCommands> {
 public:
  static testnet::FakeProviderOptions provider_options() {
    return {.live = 20, .vod = 20, .series = 10};
  }

 protected:
  void SetUp() override {
    FakeProviderSuite::SetUp();
    if (HasFatalFailure()) return;
    app_.app().log = &log_;
    // 1: an Xtream account on the fake; 2: an M3U list; 3: a stored url without a user name.
    app_.exec(
        "INSERT INTO playlists (id, name, kind, url, username, password) VALUES "
        "(1, 'X', 'xtream', '" +
        fake_->address() + "/', '" + fake_->user() + "', '" + fake_->password() +
        "'), (2, 'M', 'm3u_url', 'http://127.0.0.1:9/list.m3u', NULL, "
        "NULL), (3, 'E', 'xtream', '" +
        fake_->server() + "', '', 'x')");
  }
  // The reply's JSON text, or the error text prefixed with "error: ".
  std::string call(const std::string& command, const Json& args) {
    Reply reply = app_.call(command, args);
    return reply.ok ? reply.json : "error: " + reply.error();
  }
  size_t requests(const std::string& key) { return testing::requests_of(*fake_, key).size(); }
  std::string base() const { return fake_->server(); }

  TestApp app_;
};

TEST_F(DetailCommands, AccountInformation) {
  EXPECT_EQ(call("get_account_info", {{"playlistId", 1}}),
            R"({"status":"Active","exp_date":1893456000,"is_trial":false})");
  auto sent = testing::requests_of(*fake_, "account");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["target"],
            "/player_api.php?username=" + fake_->user() + "&password=" + fake_->password());
  ASSERT_TRUE(fake_->answer(
      "account",
      {{"json",
        {{"user_info", {{"status", "Banned"}, {"exp_date", "86400"}, {"is_trial", "1"}}}}}}));
  EXPECT_EQ(call("get_account_info", {{"playlistId", 1}}),
            R"({"status":"Banned","exp_date":86400,"is_trial":true})");
  ASSERT_TRUE(fake_->answer(
      "account", {{"json", {{"user_info", {{"exp_date", 1.7e9}, {"is_trial", "01"}}}}}}));
  EXPECT_EQ(call("get_account_info", {{"playlistId", 1}}),
            R"({"status":"","exp_date":null,"is_trial":false})");
}

TEST_F(DetailCommands, WithoutAnAccountNothingIsAsked) {
  const std::string empty_movie =
      R"({"plot":"","cast":"","director":"","genre":"","release_date":"","duration":"","rating":"","backdrop":""})";
  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(call("get_account_info", {{"playlistId", id}}),
              R"({"status":"","exp_date":null,"is_trial":false})");
    EXPECT_EQ(
        call("get_movie_info", {{"playlistId", id}, {"channelUrl", "http://h/movie/u/p/5.mp4"}}),
        empty_movie);
    EXPECT_EQ(
        call("get_channel_epg", {{"playlistId", id}, {"channelUrl", "http://h/live/u/p/5.ts"}}),
        "[]");
    EXPECT_EQ(call("get_series_episodes", {{"playlistId", id}, {"seriesId", 1}}),
              "error: Esta lista no es de tipo Xtream.");
  }
  // A URL without a stream id: the empty replies too.
  EXPECT_EQ(call("get_movie_info", {{"playlistId", 1}, {"channelUrl", "http://h/movie/u/p/"}}),
            empty_movie);
  EXPECT_EQ(call("get_channel_epg", {{"playlistId", 1}, {"channelUrl", "http://h/live/u/p/.ts"}}),
            "[]");
  EXPECT_TRUE(fake_->log().empty());
  // The store's own message for an unknown playlist, and the argument errors.
  EXPECT_EQ(call("get_account_info", {{"playlistId", 99}}), "error: Query returned no rows");
  EXPECT_TRUE(
      call("get_movie_info", {{"playlistId", 1}}).starts_with("error: invalid args `channelUrl`"));
  EXPECT_EQ(log_text(), "");
}

TEST_F(DetailCommands, MovieInformation) {
  const std::string url = "http://h/movie/u/p/5000001.mkv?token=a/b.c";
  EXPECT_EQ(call("get_movie_info", {{"playlistId", 1}, {"channelUrl", url}}),
            R"({"plot":"Argumento de la película 1.","cast":"Penélope Cruz, Javier Bardem",)"
            R"("director":"Director 1","genre":"Drama, Comedia","release_date":"1951-05-16",)"
            R"("duration":"01:30:00","rating":"7.5","backdrop":")" +
                base() + R"(/backdrops/vod/1.jpg"})");
  auto sent = testing::requests_of(*fake_, "get_vod_info");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["target"], "/player_api.php?username=" + fake_->user() + "&password=" +
                                   fake_->password() + "&action=get_vod_info&vod_id=5000001");
  // Numbers as texts, the other spelling of the release date, an array backdrop.
  EXPECT_EQ(call("get_movie_info", {{"playlistId", 1}, {"channelUrl", "5000002"}}),
            R"({"plot":"Argumento de la película 2.","cast":"Penélope Cruz, Javier Bardem",)"
            R"("director":"Director 2","genre":"Drama, Comedia","release_date":"1952-05-16",)"
            R"("duration":"5400","rating":"7.5","backdrop":")" +
                base() + R"(/backdrops/vod/2.jpg"})");
  // Both spellings of the release date: unreadable, three attempts, the provider code.
  ASSERT_TRUE(fake_->answer("get_vod_info",
                            {{"json", {{"info", {{"releasedate", "1"}, {"releaseDate", "2"}}}}}}));
  EXPECT_EQ(call("get_movie_info", {{"playlistId", 1}, {"channelUrl", "7.mp4"}}),
            "error: __error_provider__");
  EXPECT_EQ(requests("get_vod_info"), 5u);
  EXPECT_NE(log_text().find("error get_movie_info __error_provider__: no se pudo cargar "
                            "get_vod_info despues de 3 intentos: respuesta JSON no valida: "),
            std::string::npos)
      << log_text();
}

TEST_F(DetailCommands, SeriesEpisodes) {
  Json episodes = {
      {"10", Json::array({{{"id", "1001"}, {"episode_num", 1}, {"title", "Diez"}}})},
      {"2", Json::array(
                {{{"id", 203}, {"episode_num", "3"}, {"container_extension", "mkv"}},
                 {{"id", "201"},
                  {"episode_num", 1},
                  {"title", ""},
                  {"info", {{"movie_image", "  "}, {"plot", "P"}, {"duration", 45}}}},
                 {{"id", "bad"}, {"title", 5}},
                 {{"id", nullptr}, {"episode_num", 2}},
                 {{"title", "sin id"}},
                 {{"id", "a b"}, {"episode_num", nullptr}, {"info", {{"movie_image", " i "}}}}})},
      {"S1", Json::array()},
      {"1", "not a list"},
  };
  ASSERT_TRUE(fake_->answer("get_series_info", {{"json",
                                                 {{"seasons", Json::array()},
                                                  {"info", {{"plot", "Serie"}, {"rating", 8}}},
                                                  {"episodes", episodes}}}}));
  const std::string prefix = base() + "/series/" + fake_->user() + "/" + fake_->password() + "/";
  EXPECT_EQ(
      call("get_series_episodes", {{"playlistId", 1}, {"seriesId", -4}}),
      R"({"info":{"plot":"Serie","cast":"","director":"","genre":"","release_date":"","duration":"",)"
      R"("rating":"8","backdrop":""},"seasons":[{"season":0,"episodes":[]},{"season":2,"episodes":[)"
      R"({"id":"a b","title":"Episodio 0","episode_num":0,"url":")" +
          prefix +
          R"(a%20b.mp4","image":" i ","plot":"","duration":""},)"
          R"({"id":"201","title":"","episode_num":1,"url":")" +
          prefix +
          R"(201.mp4","image":null,"plot":"P","duration":"45"},)"
          R"({"id":"203","title":"Episodio 3","episode_num":3,"url":")" +
          prefix +
          R"(203.mkv","image":null,"plot":"","duration":""}]},)"
          R"({"season":10,"episodes":[{"id":"1001","title":"Diez","episode_num":1,"url":")" +
          prefix + R"(1001.mp4","image":null,"plot":"","duration":""}]}]})");
  auto sent = testing::requests_of(*fake_, "get_series_info");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::string(sent[0]["target"]).ends_with("&action=get_series_info&series_id=-4"));
  // One request only, whatever fails.
  ASSERT_TRUE(fake_->answer("get_series_info", {{"status", 500}}));
  EXPECT_EQ(call("get_series_episodes", {{"playlistId", 1}, {"seriesId", 1}}),
            "error: __error_provider__");
  EXPECT_EQ(requests("get_series_info"), 2u);
  ASSERT_TRUE(fake_->answer("get_series_info", {{"json", nullptr}}));
  EXPECT_EQ(call("get_series_episodes", {{"playlistId", 1}, {"seriesId", 1}}),
            "error: __error_provider__");
  EXPECT_NE(log_text().find("error get_series_episodes __error_provider__: serie no valida: "),
            std::string::npos);
  // The generated series 1: two seasons, each episode with its URL.
  ASSERT_TRUE(fake_->answer("get_series_info", Json::object()));
  Reply natural = app_.call("get_series_episodes", {{"playlistId", 1}, {"seriesId", 1}});
  ASSERT_TRUE(natural.ok) << natural.json;
  Json reply = Json::parse(natural.json);
  ASSERT_EQ(reply["seasons"].size(), 2u);
  EXPECT_EQ(reply["seasons"][1]["episodes"][0]["episode_num"], 1);  // listed descending, sorted
}

// A named member given twice makes its episode (or its info block) unreadable; other members
// may repeat, and a season given twice counts with its last list.
TEST_F(DetailCommands, AnEpisodeWithAMemberGivenTwiceIsLeftOut) {
  struct Case {
    std::string item;
    bool kept;
  };
  const std::vector<Case> cases = {
      {R"({"id":"1","id":"2"})", false},
      {R"({"id":"1","title":"a","title":"b"})", false},
      {R"({"id":"1","episode_num":1,"episode_num":"x"})", false},
      {R"({"id":"1","container_extension":"mkv","container_extension":"ts"})", false},
      {R"({"id":"1","info":{"plot":"a"},"info":null})", false},
      {R"({"id":"1","info":{"plot":"a","plot":"b"}})", false},
      {R"({"id":"1","info":{"movie_image":"a","movie_image":"b"}})", false},
      {R"({"id":"1","info":{"duration":1,"duration":2}})", false},
      {R"({"id":"1","extra":1,"extra":2,"info":{"other":1,"other":2}})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(fake_->answer("get_series_info",
                              {{"raw", R"({"episodes":{"1":[)" + c.item + R"(,{"id":"9"}]}})"}}));
    Reply reply = app_.call("get_series_episodes", {{"playlistId", 1}, {"seriesId", 1}});
    ASSERT_TRUE(reply.ok) << reply.json;
    Json episodes = Json::parse(reply.json)["seasons"][0]["episodes"];
    std::vector<std::string> ids;
    for (const Json& episode : episodes) ids.push_back(episode["id"]);
    const std::vector<std::string> expected =
        c.kept ? std::vector<std::string>{"1", "9"} : std::vector<std::string>{"9"};
    EXPECT_EQ(ids, expected);
  }
  ASSERT_TRUE(fake_->answer(
      "get_series_info", {{"raw", R"({"episodes":{"1":[{"id":"a"}],"2":[],"1":[{"id":"b"}]}})"}}));
  Reply reply = app_.call("get_series_episodes", {{"playlistId", 1}, {"seriesId", 1}});
  ASSERT_TRUE(reply.ok) << reply.json;
  Json seasons = Json::parse(reply.json)["seasons"];
  ASSERT_EQ(seasons.size(), 2u);
  EXPECT_EQ(seasons[0]["episodes"].size(), 1u);
  EXPECT_EQ(seasons[0]["episodes"][0]["id"], "b");
}

TEST_F(DetailCommands, ShortProgrammeGuide) {
  Reply natural =
      app_.call("get_channel_epg", {{"playlistId", 1}, {"channelUrl", "http://h/live/u/p/1.ts"}});
  ASSERT_TRUE(natural.ok) << natural.json;
  Json entries = Json::parse(natural.json);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(
      entries[0].dump(),
      R"({"description":"Programa 1 del canal 1: «Telediario».","end":1700003600,"now":true,"start":1700001800,"title":"Telediario"})");
  EXPECT_EQ(entries[2]["title"], "News");  // plain text is no base64 to decode
  EXPECT_TRUE(entries[3]["description"].get<std::string>().starts_with("RGVzY3JpcGNp"));
  auto sent = testing::requests_of(*fake_, "get_short_epg");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(
      std::string(sent[0]["target"]).ends_with("&action=get_short_epg&stream_id=1&limit=8"));

  Json listings = Json::array({
      {{"title", "SG9sYQ=="},
       {"description", nullptr},
       {"start_timestamp", "10"},
       {"stop_timestamp", 20.5},
       {"now_playing", "1"}},
      Json::array({"Cine de noche", "w4lsaXRl", 30, "40", 2}),
      Json::object(),
  });
  ASSERT_TRUE(fake_->answer("get_short_epg", {{"json", {{"epg_listings", listings}}}}));
  EXPECT_EQ(call("get_channel_epg", {{"playlistId", 1}, {"channelUrl", "9.ts"}}),
            R"([{"title":"Hola","description":"","start":10,"end":0,"now":true},)"
            R"({"title":"Cine de noche","description":"Élite","start":30,"end":40,"now":false},)"
            R"({"title":"","description":"","start":0,"end":0,"now":false}])");
  ASSERT_TRUE(fake_->answer("get_short_epg", {{"json", {{"epg_listings", nullptr}}}}));
  EXPECT_EQ(call("get_channel_epg", {{"playlistId", 1}, {"channelUrl", "9.ts"}}),
            "error: __error_provider__");
}

// A body made by the fake as it sends it: head, count copies of item joined by join ("{n}" the
// copy's number), tail.
Json repeated(const std::string& head, const std::string& item, size_t count,
              const std::string& tail, const std::string& join = "") {
  return {{"repeat",
           {{"head", head}, {"item", item}, {"count", count}, {"join", join}, {"tail", tail}}}};
}

// Each bound of each command: a reply just at it is answered in full, one past it is refused
// with the provider's code (the reason in the log), except an episode's text, whose episode
// alone is left out.
TEST_F(DetailCommands, RepliesPastTheirBoundsAreRefusedOrCut) {
  constexpr size_t kText = kMaxDetailTextBytes;
  const Json account = {{"playlistId", 1}};
  const Json movie = {{"playlistId", 1}, {"channelUrl", "5000001.mp4"}};
  const Json series = {{"playlistId", 1}, {"seriesId", 1}};
  const Json epg = {{"playlistId", 1}, {"channelUrl", "1.ts"}};
  using Measure = std::function<size_t(const std::string& reply)>;
  auto parsed = [](std::function<size_t(const Json&)> measure) -> Measure {
    return [measure](const std::string& reply) { return measure(Json::parse(reply)); };
  };
  auto size_of = [&](Json::json_pointer at) {
    return parsed([at](const Json& reply) { return reply[at].get<std::string>().size(); });
  };
  // Episodes, seasons and programmes by their keys, without reading a reply of 64 MiB as a
  // tree.
  auto count_of = [](std::string key) -> Measure {
    return [key](const std::string& reply) {
      size_t count = 0;
      for (size_t at = reply.find(key); at != std::string::npos; at = reply.find(key, at + 1))
        ++count;
      return count;
    };
  };
  const Measure episodes = count_of(R"("url":)");
  const Measure seasons = count_of(R"("season":)");
  const Measure entries = count_of(R"("start":)");
  // A reply of n of what is bound: a text of n bytes, n episodes, ...
  using MakeReply = std::function<Json(size_t n)>;
  auto text = [](std::string head, std::string tail) -> MakeReply {
    return [head, tail](size_t n) { return repeated(head, "t", n, tail); };
  };
  auto list = [](std::string head, std::string item, std::string tail) -> MakeReply {
    return [head, item, tail](size_t n) { return repeated(head, item, n, tail, ","); };
  };
  // The texts of a reply, as written, at 64 MiB exactly with 1,024 episodes (of a season named
  // "") or 4,096 programmes: an episode's id "1", title "Episodio 0", URL, image (none), plot and
  // duration "" in 65,536 bytes; a programme's title "" and a description of 2,730 bytes 0x01
  // (each written as \u0001) in 16,384.
  const std::string prefix = base() + "/series/" + fake_->user() + "/" + fake_->password() + "/";
  const std::string fat_episode =
      R"({"id":"1","info":{"plot":")" + std::string(65'536 - 28 - prefix.size(), 'p') + R"("}})";
  std::string control_texts;
  for (int i = 0; i < 910; ++i) control_texts += "AQEB";
  const std::string fat_listing = R"({"description":")" + control_texts + R"("})";
  size_t season_filler = kMaxDetailReplyTextBytes - 1024 * size_t{65'532};
  for (size_t n = 1; n <= 1024; ++n) season_filler -= std::to_string(n).size();
  struct Bound {
    std::string command;
    Json args;
    std::string action;
    MakeReply reply;   // with n of what is bound
    size_t at;         // n at the bound
    Measure measure;   // of a reply answered
    size_t want;       // its measure at the bound
    std::string past;  // in the log when one past it is refused; empty: it is cut, to want_past
    size_t want_past = 0;
  };
  const std::string over = "texto de mas de " + std::to_string(kText) + " bytes";
  const std::vector<Bound> bounds = {
      {"get_account_info", account, "account", text(R"({"user_info":{"status":")", R"("}})"), kText,
       size_of("/status"_json_pointer), kText, over},
      {"get_movie_info", movie, "get_vod_info", text(R"({"info":{"plot":")", R"("}})"), kText,
       size_of("/plot"_json_pointer), kText, over},
      // A member given as a list where a text belongs: bound by its JSON text.
      {"get_movie_info", movie, "get_vod_info",
       [&](size_t n) { return repeated(R"({"info":{"releasedate":[")", "1", n - 4, R"("]}})"); },
       kText, size_of("/release_date"_json_pointer), kText, over},
      {"get_series_episodes", series, "get_series_info",
       list(R"({"episodes":{"1":[)", R"({"id":"{n}"})", "]}}"), kMaxSeriesEpisodes, episodes,
       kMaxSeriesEpisodes, "mas de 50000 episodios"},
      // Unreadable items count too: the bound is on what the provider sends.
      {"get_series_episodes", series, "get_series_info", list(R"({"episodes":{"1":[)", "0", "]}}"),
       kMaxSeriesEpisodes, episodes, 0, "mas de 50000 episodios"},
      {"get_series_episodes", series, "get_series_info",
       list(R"({"episodes":{)", R"("{n}":[])", "}}"), kMaxSeriesSeasons, seasons, kMaxSeriesSeasons,
       "mas de 10000 temporadas"},
      {"get_series_episodes", series, "get_series_info", text(R"({"info":{"plot":")", R"("}})"),
       kText, size_of("/info/plot"_json_pointer), kText, over},
      // An episode whose text passes the bound is unreadable and left out; the rest stays.
      {"get_series_episodes", series, "get_series_info",
       text(R"({"episodes":{"1":[{"id":"1","info":{"plot":")", R"("}},{"id":"2"}]}})"), kText,
       episodes, 2, "", 1},
      {"get_series_episodes", series, "get_series_info",
       list(R"({"episodes":{"":[)", fat_episode, "]}}"), 1024, episodes, 1024,
       "mas de 64 MiB de texto"},
      // An episode left out for its text still counts toward the episodes: with it, 49,999
      // more are answered, 50,000 more refused.
      {"get_series_episodes", series, "get_series_info",
       [&](size_t n) {
         return repeated(R"({"episodes":{"1":[{"id":"0","info":{"plot":")" +
                             std::string(kText + 1, 'p') + R"("}},)",
                         R"({"id":"{n}"})", n - 1, "]}}", ",");
       },
       kMaxSeriesEpisodes, episodes, kMaxSeriesEpisodes - 1, "mas de 50000 episodios"},
      // Season names count toward the texts: without an episode, names of 65,532 bytes and
      // their numbers, after one named to make 64 MiB with 1,024 of them.
      {"get_series_episodes", series, "get_series_info",
       list(R"({"episodes":{")" + std::string(season_filler, 'f') + R"(":[],)",
            "\"" + std::string(65'532, 's') + R"({n}":[])", "}}"),
       1024, seasons, 1025, "mas de 64 MiB de texto"},
      {"get_channel_epg", epg, "get_short_epg",
       list(R"({"epg_listings":[)", R"({"title":"VGl0bGU="})", "]}"), kMaxEpgListings, entries,
       kMaxEpgListings, "mas de 10000 programas"},
      {"get_channel_epg", epg, "get_short_epg",
       text(R"({"epg_listings":[{"description":")", R"("}]})"), kText,
       size_of("/0/description"_json_pointer), kText, over},
      {"get_channel_epg", epg, "get_short_epg", list(R"({"epg_listings":[)", fat_listing, "]}"),
       4096, entries, 4096, "mas de 64 MiB de texto"},
  };
  for (const Bound& b : bounds) {
    for (size_t n : {b.at, b.at + 1}) {
      SCOPED_TRACE(b.command + " " + b.reply(n).dump().substr(0, 100) + " n " + std::to_string(n));
      ASSERT_TRUE(fake_->answer(b.action, b.reply(n)));
      const size_t logged = log_text().size();
      lumora::testing::Reply reply = app_.call(b.command, b.args);
      if (n > b.at && !b.past.empty()) {
        EXPECT_EQ(reply.ok ? "answered" : reply.error(), "__error_provider__");
        EXPECT_NE(log_text().find(b.past, logged), std::string::npos) << log_text().substr(logged);
        continue;
      }
      ASSERT_TRUE(reply.ok) << reply.json.substr(0, 200);
      EXPECT_EQ(b.measure(reply.json), n > b.at ? b.want_past : b.want);
    }
  }
}

TEST_F(DetailCommands, FailuresLeaveNoCredentialsInTheLogOrOnStandardError) {
  ::testing::internal::CaptureStderr();
  const Json movie = {{"playlistId", 1}, {"channelUrl", "5000001.mp4"}};
  struct Case {
    Json outcome;
    std::string code;
  };
  Json echo = Json::object();
  echo["user_info"] = {{"auth", 0}, {"password", fake_->password()}, {"username", fake_->user()}};
  const std::vector<Case> cases = {
      {Json{{"status", 404}}, "__error_account__"},
      {Json{{"status", 503}}, "__error_provider__"},
      {Json{{"drop", true}}, "__error_connection__"},
      {Json{{"cut_after", 10}}, "__error_connection__"},
      {Json{{"raw", "<b>" + fake_->password() + "</b>"}}, "__error_provider__"},
      // Providers echo the password in user_info.
      {Json{{"json", echo}}, "__error_account__"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome.dump());
    ASSERT_TRUE(fake_->answer("get_vod_info", c.outcome));
    ASSERT_TRUE(fake_->answer("account", c.outcome));
    EXPECT_EQ(call("get_movie_info", movie), "error: " + c.code);
    EXPECT_EQ(call("get_account_info", {{"playlistId", 1}}), "error: " + c.code);
  }
  ASSERT_TRUE(fake_->answer("get_vod_info", Json::object()));
  ASSERT_TRUE(fake_->credentials("otro", "otra"));
  EXPECT_EQ(call("get_movie_info", movie), "error: __error_account__");
  // A stored address that cannot be used.
  app_.exec("UPDATE playlists SET url = 'http://bad host:1' WHERE id = 1");
  EXPECT_EQ(call("get_channel_epg", {{"playlistId", 1}, {"channelUrl", "1.ts"}}),
            "error: __error_url__");
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string log = log_text();
  EXPECT_NE(
      log.find(
          "error get_movie_info __error_account__: get_vod_info: respuesta HTTP 404 Not Found"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("error get_channel_epg __error_url__: get_short_epg: error de conexion: "),
            std::string::npos)
      << log;
  for (const std::string& secret :
       {fake_->password(), fake_->user(), std::string("player_api"), std::string("username="),
        fake_->address(), std::string("bad host")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log:\n" << log;
    EXPECT_EQ(err.find(secret), std::string::npos) << secret << " on stderr:\n" << err;
  }
}

}  // namespace
}  // namespace lumora::xtream
