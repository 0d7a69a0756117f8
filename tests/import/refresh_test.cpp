// refresh_playlist's guard: every section judged against what the store holds, with the whole
// store compared before and after each refresh.
#include <gtest/gtest.h>

#include "import/import_fixture.hpp"

namespace lumora::import {
namespace {

using testing::ImportTest;
using testing::with_channel;

using RefreshPlaylist = ImportTest;

TEST_F(RefreshPlaylist, XtreamGuardTable) {
  const std::string kept = "; se conserva el contenido anterior";
  struct Case {
    std::string name;
    Json stored;          // catalogue sizes when the playlist was added
    Json now;             // catalogue sizes at the refresh
    std::string failing;  // a list answering 500 (or 404 for the live list) at the refresh
    std::string code;     // the error code, or empty for a refresh that replaces the content
    std::string log;      // the log line's message
    bool later_sections;  // the movie and series lists were requested
    std::string counts;   // content_counts of the playlist after the refresh
  } cases[] = {
      {"live fails",
       {},
       {},
       "get_live_streams",
       "__error_account__",
       "no se pudo actualizar TV en vivo" + kept +
           ": get_live_streams: respuesta HTTP 404 Not Found",
       false,
       ""},
      {"live fails, none stored",
       {{"live", 0}},
       {},
       "get_live_streams",
       "__error_account__",
       "no se pudo actualizar TV en vivo" + kept,
       false,
       ""},
      {"live empty",
       {},
       {{"live", 0}},
       "",
       "__error_empty__",
       "el servidor devolvio cero elementos para TV en vivo" + kept,
       true,
       ""},
      {"movies fail",
       {},
       {},
       "get_vod_streams",
       "__error_provider__",
       "no se pudo actualizar peliculas" + kept +
           ": no se pudo cargar get_vod_streams despues de 3 intentos: respuesta HTTP 500",
       true,
       ""},
      {"movies fail, none stored",
       {{"vod", 0}},
       {{"live", 15}},
       "get_vod_streams",
       "",
       "",
       true,
       R"({"live":15,"movie":0,"series":5,"playlists":1})"},
      {"movies empty",
       {},
       {{"vod", 0}},
       "",
       "__error_empty__",
       "el servidor devolvio cero elementos para peliculas" + kept,
       true,
       ""},
      {"series fail",
       {},
       {},
       "get_series",
       "__error_provider__",
       "no se pudo actualizar series" + kept + ": no se pudo cargar get_series",
       true,
       ""},
      {"series empty",
       {},
       {{"series", 0}},
       "",
       "__error_empty__",
       "el servidor devolvio cero elementos para series" + kept,
       true,
       ""},
      {"series fail, none stored",
       {{"series", 0}},
       {{"vod", 3}},
       "get_series",
       "",
       "",
       true,
       R"({"live":12,"movie":3,"series":0,"playlists":1})"},
      {"movies and series fail",
       {},
       {},
       "get_vod_streams get_series",
       "__error_provider__",
       "no se pudo actualizar peliculas" + kept,
       true,
       ""},
      // A list over the bound is no section that merely failed: none of it stored or not, the
      // refresh ends in the words of an M3U list over its bound.
      {"live over the bound",
       {},
       {{"tiny", true}, {"live", 1'000'001}},
       "",
       "__error_provider__",
       "la lista supera el maximo de 1000000 canales\n",
       false,
       ""},
      {"series over the bound, none stored",
       {{"series", 0}},
       {{"tiny", true}, {"series", 1'000'001}},
       "",
       "__error_provider__",
       "la lista supera el maximo de 1000000 canales\n",
       true,
       ""},
      {"everything new",
       {},
       {{"live", 15}, {"vod", 9}, {"series", 6}},
       "",
       "",
       "",
       true,
       R"({"live":15,"movie":9,"series":6,"playlists":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fake().reset());
    t.exec("DELETE FROM playlists");
    if (!c.stored.empty()) {
      ASSERT_TRUE(fake().catalogue(c.stored));
    }
    ASSERT_TRUE(run("add_xtream", xtream_args()).ok);
    ASSERT_TRUE(fake().reset());
    if (!c.now.empty()) {
      ASSERT_TRUE(fake().catalogue(c.now));
    }
    for (std::string list : {"get_live_streams", "get_vod_streams", "get_series"}) {
      if (c.failing.find(list) != std::string::npos) {
        ASSERT_TRUE(fake().answer(list, {{"status", list == "get_live_streams" ? 404 : 500}}));
      }
    }
    const std::string before = dump();
    testing::Reply reply = run("refresh_playlist", {{"id", 1}});
    if (c.code.empty()) {
      ASSERT_TRUE(reply.ok) << reply.json;
      EXPECT_EQ(reply.json, "null");
      EXPECT_NE(dump(), before);
      EXPECT_EQ(t.call("content_counts", {{"playlistId", 1}}).json, c.counts);
      // Live channels before movies; the row itself is never written by a refresh.
      EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels a JOIN channels b ON a.id < b.id "
                             "WHERE a.content_type = 'movie' AND b.content_type = 'live'"),
                "0");
    } else {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.error(), c.code);
      EXPECT_EQ(dump(), before);
      EXPECT_NE(log_text().find("error refresh_playlist " + c.code + ": " + c.log),
                std::string::npos)
          << log_text();
    }
    EXPECT_EQ(!requests_of("get_vod_streams").empty(), c.later_sections);
    EXPECT_EQ(!requests_of("get_series").empty(), c.later_sections);
    // A refresh never probes: the stored address as it is.
    for (const Json& entry : fake().log()) EXPECT_NE(entry["method"], "HEAD");
  }
}

TEST_F(RefreshPlaylist, M3uRoadAndOtherKinds) {
  const std::string list = fake().url("/m3u/list.m3u?entries=6");
  ASSERT_TRUE(run("add_m3u_url", with_channel({{"name", "Lista"}, {"url", list}})).ok);
  // The kind is compared byte for byte: anything but "xtream" reads its url as a list.
  t.exec("INSERT INTO playlists (id, name, kind, url) VALUES (2, 'Mayúscula', 'Xtream', '" +
         fake().url("/m3u/list.m3u?entries=4") + "')");
  struct Case {
    std::string name;
    int id;
    std::string url;  // set as the stored url first, or empty
    std::string code;
    std::string log;
    std::string count;  // channels of the playlist after a refresh that replaced them
  } cases[] = {
      {"list fails", 1, fake().url("/m3u/list.m3u?status=500"), "__error_provider__",
       "error refresh_playlist __error_provider__: respuesta HTTP 500 Internal Server Error\n", ""},
      {"list empty", 1, fake().url("/m3u/sized.m3u?bytes=500&entries=0"), "__error_empty__",
       "error refresh_playlist __error_empty__: la fuente no devolvio contenido", ""},
      {"list too long", 1, fake().url("/m3u/tiny.m3u?entries=1000001&gzip=1"), "__error_provider__",
       "error refresh_playlist __error_provider__: la lista supera el maximo de 1000000 canales\n",
       ""},
      {"list grows", 1, fake().url("/m3u/list.m3u?entries=9"), "", "", "9"},
      {"another kind", 2, "", "", "", "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.url.empty()) {
      t.exec("UPDATE playlists SET url = '" + c.url + "' WHERE id = " + std::to_string(c.id));
    }
    const std::string before = dump();
    testing::Reply reply = run("refresh_playlist", {{"id", c.id}});
    if (c.code.empty()) {
      ASSERT_TRUE(reply.ok) << reply.json;
      EXPECT_EQ(
          t.query_text("SELECT COUNT(*) FROM channels WHERE playlist_id = " + std::to_string(c.id)),
          c.count);
    } else {
      EXPECT_EQ(reply.error(), c.code);
      EXPECT_EQ(dump(), before);
      EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
    }
  }
  EXPECT_EQ(t.query_text("SELECT kind FROM playlists WHERE id = 2"), "Xtream");
}

TEST_F(RefreshPlaylist, NothingAtAllAndUnknownIds) {
  // An account with nothing stored whose sections all come back empty.
  t.exec(
      "INSERT INTO playlists (id, name, kind, url, username, password) VALUES (1, 'p', "
      "'xtream', '" +
      fake().server() + "', 'usuario', 'clave-9f3k2')");
  ASSERT_TRUE(fake().catalogue({{"live", 0}, {"vod", 0}, {"series", 0}}));
  EXPECT_EQ(run("refresh_playlist", {{"id", 1}}).error(), "__error_empty__");
  EXPECT_NE(log_text().find("error refresh_playlist __error_empty__: la fuente no devolvio "
                            "contenido"),
            std::string::npos);
  ASSERT_TRUE(fake().reset());
  EXPECT_EQ(run("refresh_playlist", {{"id", 9}}).error(), "__error_internal__");
  EXPECT_TRUE(fake().log().empty());
}

}  // namespace
}  // namespace lumora::import
