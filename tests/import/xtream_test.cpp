// add_xtream and update_playlist through the real dispatcher against the fake provider's
// account: the stages on the call's channel, the sections a new playlist keeps or leaves out,
// and an edit's two roads.
#include <gtest/gtest.h>

#include "import/import_fixture.hpp"
#include "net/http_client.hpp"

namespace lumora::import {
namespace {

using testing::ImportTest;
using testing::with_channel;

const std::vector<std::string> kXtreamStages = {"lists.stageLive", "lists.stageMovies",
                                                "lists.stageSeries", "lists.stageSave"};

using AddXtream = ImportTest;

TEST_F(AddXtream, StoresTheWholeCatalogueAfterItsStages) {
  auto running = start("add_xtream", xtream_args());
  testing::Reply reply = running.wait();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(
      reply.json,
      R"({"id":1,"name":"Proveedor","kind":"xtream","channel_count":20,"username":"usuario"})");
  for (const std::string& text : running.progress->texts())
    EXPECT_TRUE(text.ends_with(R"(","fraction":null,"bytes":0})")) << text;
  EXPECT_EQ(running.progress->stages(), kXtreamStages);

  EXPECT_EQ(t.query_text("SELECT url FROM playlists"), fake().server());
  EXPECT_EQ(t.query_text("SELECT username FROM playlists"), "usuario");
  // The password lives in the vault, not in the file.
  EXPECT_EQ(t.query_text("SELECT password FROM playlists"), "NULL");
  EXPECT_EQ(t.backend().stored("playlist-1"), "clave-9f3k2");
  EXPECT_EQ(t.call("content_counts", {{"playlistId", 1}}).json,
            R"({"live":12,"movie":8,"series":5,"playlists":1})");
  // Live channels before movies, each in the provider's order; the stream URLs carry the
  // credentials in their path, as the provider's URL form requires.
  EXPECT_EQ(t.query_text("SELECT group_concat(content_type, ',') FROM "
                         "(SELECT content_type FROM channels ORDER BY id)"),
            "live,live,live,live,live,live,live,live,live,live,live,live,"
            "movie,movie,movie,movie,movie,movie,movie,movie");
  EXPECT_EQ(t.query_text("SELECT url FROM channels ORDER BY id LIMIT 1"),
            fake().server() + "/live/usuario/clave-9f3k2/1.ts");
  testing::Reply found = t.call("list_channels", {{"contentType", "live"}, {"search", "antena"}});
  ASSERT_TRUE(found.ok);
  EXPECT_EQ(Json::parse(found.json).size(), 2u);  // "ES: Antena 3 2" and "... 12"
  testing::Reply shows = t.call("list_series", {{"search", "narcos"}});
  ASSERT_TRUE(shows.ok);
  EXPECT_EQ(Json::parse(shows.json).size(), 1u);
  EXPECT_EQ(log_text().find("error"), std::string::npos) << log_text();
}

// A movie or series section that cannot be fetched is left out of a new playlist, with one
// warning line in the log; a failed live section, or nothing at all, fails the add.
TEST_F(AddXtream, SectionsLeftOutAndAddsThatFail) {
  struct Case {
    std::string failing;  // the list that fails (a standing 500 answer), or none
    Json sizes;
    bool ok;
    std::string reply;      // the summary, or the error code
    std::string log;        // a line the log holds
    size_t later_requests;  // requests for get_vod_streams and get_series together
  } cases[] = {
      {"get_vod_streams", Json::object(), true,
       R"({"id":1,"name":"Proveedor","kind":"xtream","channel_count":12,"username":"usuario"})",
       "aviso add_xtream: se omite la seccion de peliculas: no se pudo cargar get_vod_streams "
       "despues de 3 intentos: respuesta HTTP 500 Internal Server Error",
       4},
      {"get_series", Json::object(), true,
       R"({"id":1,"name":"Proveedor","kind":"xtream","channel_count":20,"username":"usuario"})",
       "aviso add_xtream: se omite la seccion de series: no se pudo cargar get_series despues "
       "de 3 intentos: respuesta HTTP 500 Internal Server Error",
       4},
      {"get_live_streams", Json::object(), false, "__error_provider__",
       "error add_xtream __error_provider__: no se pudo cargar get_live_streams despues de 3 "
       "intentos: respuesta HTTP 500 Internal Server Error",
       0},
      {"",
       {{"live", 0}, {"vod", 0}, {"series", 0}},
       false,
       "__error_empty__",
       "error add_xtream __error_empty__: el servidor no devolvio contenido",
       2},
      {"",
       {{"live", 0}, {"vod", 0}, {"series", 3}},
       true,
       R"({"id":1,"name":"Proveedor","kind":"xtream","channel_count":0,"username":"usuario"})",
       "",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing + c.sizes.dump());
    ASSERT_TRUE(fake().reset());
    t.exec("DELETE FROM playlists");
    if (!c.failing.empty()) {
      ASSERT_TRUE(fake().answer(c.failing, {{"status", 500}}));
    }
    if (!c.sizes.empty()) {
      ASSERT_TRUE(fake().catalogue(c.sizes));
    }
    testing::Reply reply = run("add_xtream", xtream_args());
    EXPECT_EQ(reply.ok, c.ok) << reply.json;
    EXPECT_EQ(reply.ok ? reply.json : reply.error(), c.reply);
    if (!c.log.empty()) {
      EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
    }
    EXPECT_EQ(requests_of("get_vod_streams").size() + requests_of("get_series").size(),
              c.later_requests);
    EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM playlists"), c.ok ? "1" : "0");
  }
  // A section left out is no error of the command.
  EXPECT_EQ(log_text().find("error add_xtream __error_provider__: no se pudo cargar get_vod"),
            std::string::npos);
}

// A section of more entries than an import keeps ends the add whatever the section: a movie or
// series list over the bound is no list that merely failed. The message is an M3U list's over
// its bound, the list is not asked for again, no later section is fetched, nothing is saved.
TEST_F(AddXtream, ASectionOverTheBoundEndsTheAddAndSavesNothing) {
  struct Case {
    std::string section;
    std::string list;
    size_t later_requests;  // requests for get_vod_streams and get_series together
  } cases[] = {
      {"live", "get_live_streams", 0},
      {"vod", "get_vod_streams", 1},
      {"series", "get_series", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    ASSERT_TRUE(fake().reset());
    ASSERT_TRUE(fake().catalogue({{"tiny", true}, {c.section, 1'000'001}}));
    testing::Reply reply = run("add_xtream", xtream_args());
    EXPECT_EQ(reply.error(), "__error_provider__") << reply.json;
    EXPECT_NE(log_text().find("error add_xtream __error_provider__: la lista supera el maximo de "
                              "1000000 canales\n"),
              std::string::npos)
        << log_text();
    EXPECT_EQ(requests_of(c.list).size(), 1u);
    EXPECT_EQ(requests_of("get_vod_streams").size() + requests_of("get_series").size(),
              c.later_requests);
    EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM playlists"), "0");
    EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels"), "0");
  }
}

// A server typed without a scheme that answers only plain HTTP: the add and the edit go on over
// HTTP, and the note saying so reaches the log, not only stderr.
TEST_F(AddXtream, APlainHttpFallbackIsNotedInTheLog) {
  const Json account = {{"username", fake().user()}, {"password", fake().password()}};
  Json add = with_channel({{"name", "p"}, {"server", fake().address()}});
  add.update(account);
  ASSERT_TRUE(run("add_xtream", add).ok);
  Json edit = with_channel({{"id", 1}, {"name", "p"}, {"url", fake().address()}});
  edit.update(account);
  ASSERT_TRUE(run("update_playlist", edit).ok);
  for (const std::string command : {"add_xtream", "update_playlist"}) {
    EXPECT_NE(
        log_text().find("[" + command + "] " + fake().address() +
                        " no responde por HTTPS: se conecta por HTTP (credenciales en claro)"),
        std::string::npos)
        << log_text();
  }
  EXPECT_EQ(t.query_text("SELECT url FROM playlists"), fake().server());
}

TEST_F(AddXtream, RejectedCredentialsAndAnEmptyPassword) {
  Json args = xtream_args();
  args["password"] = "otra";
  testing::Reply refused = run("add_xtream", args);
  EXPECT_EQ(refused.error(), "__error_account__");
  EXPECT_TRUE(requests_of("get_vod_streams").empty());
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM playlists"), "0");

  ASSERT_TRUE(fake().credentials("", ""));
  args["username"] = "";
  args["password"] = "";
  testing::Reply reply = run("add_xtream", args);
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(Json::parse(reply.json)["username"], "");
  EXPECT_EQ(t.query_text("SELECT password FROM playlists"), "");
  EXPECT_EQ(t.backend().stored("playlist-1"), std::nullopt);
}

using UpdatePlaylist = ImportTest;

TEST_F(UpdatePlaylist, M3uRoadTrimsTheNameAndUrlAndReplacesTheContent) {
  ASSERT_TRUE(run("add_m3u_url",
                  with_channel({{"name", "Vieja"}, {"url", fake().url("/m3u/list.m3u?entries=5")}}))
                  .ok);
  const std::string url = fake().url("/m3u/list.m3u?entries=8");
  auto running = start("update_playlist", with_channel({{"id", 1},
                                                        {"name", "  Nueva \t"},
                                                        {"url", url},
                                                        {"username", nullptr},
                                                        {"password", nullptr}}));
  testing::Reply reply = running.wait();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json,
            R"({"id":1,"name":"Nueva","kind":"m3u_url","channel_count":8,"username":null})");
  std::vector<std::string> stages = running.progress->stages();
  EXPECT_EQ(stages.front(), "lists.stageDownload");
  EXPECT_EQ(stages.back(), "lists.stageSave");
  EXPECT_EQ(t.query_text("SELECT name || '|' || url || '|' || kind FROM playlists"),
            "Nueva|" + url + "|m3u_url");
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels"), "8");
}

TEST_F(UpdatePlaylist, XtreamRoadWithNewCredentials) {
  ASSERT_TRUE(run("add_xtream", xtream_args()).ok);
  ASSERT_TRUE(fake().catalogue({{"live", 20}}));
  // An account edited to empty credentials: the requests carry them as they are.
  ASSERT_TRUE(fake().credentials("", ""));
  auto running = start("update_playlist", with_channel({{"id", 1},
                                                        {"name", "Editada"},
                                                        {"url", fake().server() + "/"},
                                                        {"username", ""},
                                                        {"password", nullptr}}));
  testing::Reply reply = running.wait();
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json,
            R"({"id":1,"name":"Editada","kind":"xtream","channel_count":28,"username":null})");
  EXPECT_EQ(running.progress->stages(), kXtreamStages);
  EXPECT_EQ(t.query_text("SELECT url FROM playlists"), fake().server());
  EXPECT_EQ(t.query_text("SELECT username IS NULL AND password IS NULL FROM playlists"), "1");
  EXPECT_EQ(t.backend().stored("playlist-1"), std::nullopt);
  // The edit's request, after the add's.
  std::vector<Json> requests = requests_of("get_live_streams");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1]["target"].get<std::string>().find("username=&password=&"),
            std::string::npos);
}

// A section the new source cannot deliver: empty when the playlist holds none of it, else the
// edit fails with the fetch's kind and the playlist stays as it was, row included.
TEST_F(UpdatePlaylist, AFailedSectionNeverErasesStoredContent) {
  struct Case {
    Json stored_sizes;
    std::string failing;
    bool ok;
    std::string reply;
  } cases[] = {
      {Json::object(), "get_vod_streams", false, "__error_provider__"},
      {Json::object(), "get_series", false, "__error_provider__"},
      {{{"vod", 0}},
       "get_vod_streams",
       true,
       R"({"id":1,"name":"Editada","kind":"xtream","channel_count":12,"username":"usuario"})"},
      {{{"series", 0}},
       "get_series",
       true,
       R"({"id":1,"name":"Editada","kind":"xtream","channel_count":20,"username":"usuario"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing + c.stored_sizes.dump());
    ASSERT_TRUE(fake().reset());
    t.exec("DELETE FROM playlists");
    if (!c.stored_sizes.empty()) {
      ASSERT_TRUE(fake().catalogue(c.stored_sizes));
    }
    ASSERT_TRUE(run("add_xtream", xtream_args()).ok);
    ASSERT_TRUE(fake().reset());
    ASSERT_TRUE(fake().answer(c.failing, {{"status", 500}}));
    const std::string before = dump();
    testing::Reply reply = run("update_playlist", with_channel({{"id", 1},
                                                                {"name", "Editada"},
                                                                {"url", fake().server()},
                                                                {"username", fake().user()},
                                                                {"password", fake().password()}}));
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.ok ? reply.json : reply.error(), c.reply);
    if (!c.ok) {
      EXPECT_EQ(dump(), before);
      std::string section = c.failing == "get_series" ? "series" : "peliculas";
      EXPECT_NE(log_text().find(
                    "error update_playlist __error_provider__: no se pudo actualizar " + section +
                    "; se conserva el contenido anterior: no se pudo cargar " + c.failing),
                std::string::npos)
          << log_text();
    }
  }
}

TEST_F(UpdatePlaylist, AnUnknownIdFetchesNothing) {
  testing::Reply reply =
      run("update_playlist", with_channel({{"id", 7}, {"name", "x"}, {"url", fake().server()}}));
  EXPECT_EQ(reply.error(), "__error_internal__");
  EXPECT_NE(log_text().find("error update_playlist __error_internal__: Query returned no rows"),
            std::string::npos);
  EXPECT_TRUE(fake().log().empty());
}

class CaFile {
 public:
  explicit CaFile(const std::string& path) { net::set_extra_ca_file(path); }
  ~CaFile() { net::set_extra_ca_file(""); }
};

// The stored address is the one the fetches used: a second probe that happened to time out
// would store plain HTTP for an account that speaks HTTPS.
TEST(UpdatePlaylistBase, StoresTheBaseItsFetchesUsed) {
  testnet::FakeProvider fake({.mode = "tls-or-plain"});
  ASSERT_TRUE(fake.ready());
  CaFile trust(fake.ca_file());
  testing::TestApp t;
  auto call = [&](const std::string& command, Json args) {
    return t.call(command, with_channel(std::move(args)));
  };
  ASSERT_TRUE(call("add_xtream", {{"name", "p"},
                                  {"server", fake.https_server()},
                                  {"username", fake.user()},
                                  {"password", fake.password()}})
                  .ok);
  // Any probe after the first gets no answer within its time.
  ASSERT_TRUE(fake.script("account", Json::array({Json::object(), {{"delay_head", 10}}}), "HEAD"));
  testing::Reply reply = call("update_playlist", {{"id", 1},
                                                  {"name", "p"},
                                                  {"url", fake.address()},
                                                  {"username", fake.user()},
                                                  {"password", fake.password()}});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(t.query_text("SELECT url FROM playlists"), fake.https_server());
  size_t probes = 0;
  for (const Json& entry : fake.log()) probes += entry["method"] == "HEAD" ? 1 : 0;
  EXPECT_EQ(probes, 1u);
}

}  // namespace
}  // namespace lumora::import
