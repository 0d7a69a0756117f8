// add_m3u_url through the real dispatcher and runtime, from the fake provider's M3U lists into a
// real iptv.db: progress on the call's channel, the list's text rules, failures that write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "import/import_fixture.hpp"

namespace lumora::import {
namespace {

using testing::ImportTest;
using testing::with_channel;

// A query value: the bytes outside letters and digits percent-encoded.
std::string query_value(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '/' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

using AddM3u = ImportTest;

// The stage download reports as the body arrives, then the save: with a length announced, as a
// share of it; without one, no share; with gzip, the share of the compressed bytes on the wire
// while bytes counts the decoded text, so the share moves in steps below 1 instead of jumping
// to 1 at the first report.
TEST_F(AddM3u, ProgressOfTheDownloadThenTheSave) {
  struct Case {
    std::string target;
    size_t entries;
    bool announced;
    uint64_t min_bytes;  // the last report holds at least this many
    size_t min_partial;  // reports with a share strictly between 0 and 1
  } cases[] = {
      {"/m3u/sized.m3u?bytes=1000000&entries=3", 3, true, 786432, 2},
      {"/m3u/sized.m3u?bytes=1000000&entries=3&framing=chunked", 3, false, 786432, 0},
      {"/m3u/list.m3u?entries=20000&gzip=1", 20000, true, 3500000, 10},
      {"/m3u/list.m3u?entries=20000&gzip=1&framing=chunked", 20000, false, 3500000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto running =
        start("add_m3u_url", with_channel({{"name", "Lista"}, {"url", fake().url(c.target)}}));
    testing::Reply reply = running.wait();
    ASSERT_TRUE(reply.ok) << reply.json;
    Json summary = Json::parse(reply.json);
    EXPECT_EQ(summary["channel_count"], c.entries);
    EXPECT_EQ(summary["kind"], "m3u_url");
    EXPECT_TRUE(summary["username"].is_null());

    // Every message came before the reply, on the call's channel.
    std::vector<Json> messages = running.progress->messages();
    ASSERT_GE(messages.size(), 3u);
    for (const std::string& channel : running.progress->channels()) EXPECT_EQ(channel, "41");
    EXPECT_EQ(running.progress->texts().back(),
              R"({"stage":"lists.stageSave","fraction":null,"bytes":0})");
    EXPECT_EQ(running.progress->texts().front(),
              c.announced ? R"({"stage":"lists.stageDownload","fraction":0.0,"bytes":0})"
                          : R"({"stage":"lists.stageDownload","fraction":null,"bytes":0})");
    uint64_t last_bytes = 0;
    double last_share = 0;
    size_t partial = 0;
    for (size_t i = 1; i + 1 < messages.size(); ++i) {
      const Json& m = messages[i];
      EXPECT_EQ(m["stage"], "lists.stageDownload");
      uint64_t bytes = m["bytes"].get<uint64_t>();
      EXPECT_GE(bytes, last_bytes + 262144);
      last_bytes = bytes;
      if (!c.announced) {
        EXPECT_TRUE(m["fraction"].is_null()) << m;
        continue;
      }
      ASSERT_TRUE(m["fraction"].is_number()) << m;
      double share = m["fraction"].get<double>();
      EXPECT_GE(share, last_share);
      EXPECT_LE(share, 1.0);
      if (share > 0 && share < 1) ++partial;
      last_share = share;
    }
    EXPECT_GE(last_bytes, c.min_bytes);
    EXPECT_GE(partial, c.min_partial);
  }
}

// What the user typed is kept as typed; the entries are read whatever the line ends, a leading
// byte-order mark or a compressed body; the catalogue is searchable at once.
TEST_F(AddM3u, SavesTheListWithItsEntriesAndTheUrlAsGiven) {
  struct Case {
    std::string query;
  } cases[] = {{"entries=25&eol=cr&bom=1"},
               {"entries=25&eol=crlf&header=0"},
               {"entries=25&gzip=1&framing=chunked&bom=1"}};
  int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Two hops of redirect, each with a body of its own, in front of the list.
    std::string url =
        fake().url("/m3u/redirect?hops=2&to=" + query_value("/m3u/list.m3u?" + c.query));
    testing::Reply reply =
        run("add_m3u_url", with_channel({{"name", "  Mi lista "}, {"url", url}}));
    ASSERT_TRUE(reply.ok) << reply.json;
    ++id;
    EXPECT_EQ(reply.json,
              R"({"id":)" + std::to_string(id) +
                  R"(,"name":"  Mi lista ","kind":"m3u_url","channel_count":25,"username":null})");
    std::string where = " WHERE playlist_id = " + std::to_string(id);
    EXPECT_EQ(t.query_text("SELECT url FROM playlists WHERE id = " + std::to_string(id)), url);
    EXPECT_EQ(t.query_text("SELECT name FROM playlists WHERE id = " + std::to_string(id)),
              "  Mi lista ");
    EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels" + where), "25");
    // Entry 1 comes first (the mark dropped) and keeps the comma of its name.
    EXPECT_EQ(t.query_text("SELECT name FROM channels" + where + " ORDER BY id LIMIT 1"),
              "Ley y Orden, UVE 1");
    EXPECT_EQ(t.query_text("SELECT group_title FROM channels" + where + " AND name LIKE '% 7'"),
              "Internacional");
    EXPECT_EQ(t.query_text(
                  "SELECT COUNT(*) FROM channels" + where +
                  " AND content_type = 'live' AND url LIKE 'http://127.0.0.1:%/m3u/stream/%.ts'"),
              "25");
    testing::Reply found =
        t.call("list_channels", {{"contentType", "live"}, {"playlistId", id}, {"search", "orden"}});
    ASSERT_TRUE(found.ok) << found.json;
    std::vector<std::string> names;
    for (const Json& row : Json::parse(found.json)) names.push_back(row["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Ley y Orden, UVE 1", "Ley y Orden, UVE 11",
                                               "Ley y Orden, UVE 21"}));
  }
}

TEST_F(AddM3u, FailuresReplyTheirCodeAndWriteNothing) {
  struct Case {
    std::string url;
    std::string code;
    std::string logged;  // the log line's message, or empty to skip
  } cases[] = {
      {fake().url("/m3u/list.m3u?status=404"), "__error_account__",
       "error add_m3u_url __error_account__: respuesta HTTP 404 Not Found"},
      {fake().url("/m3u/list.m3u?status=402"), "__error_provider__",
       "error add_m3u_url __error_provider__: respuesta HTTP 402 Payment Required"},
      {fake().url("/m3u/list.m3u?status=500"), "__error_provider__", ""},
      {"ftp://127.0.0.1/lista.m3u", "__error_url__",
       "error add_m3u_url __error_url__: la URL de la lista no es http(s)"},
      {"127.0.0.1/lista.m3u", "__error_url__",
       "error add_m3u_url __error_url__: URL de lista no valida"},
      {fake().url("/m3u/sized.m3u?bytes=300&entries=0"), "__error_empty__",
       "error add_m3u_url __error_empty__: la lista M3U no contiene canales"},
      {fake().url("/m3u/sized.m3u?bytes=268435457"), "__error_provider__",
       "error add_m3u_url __error_provider__: la lista supera el tamano maximo"},
      // 45 KiB on the wire, 2,000,000 entries once decoded.
      {fake().url("/m3u/tiny.m3u?entries=2000000&gzip=1"), "__error_provider__",
       "error add_m3u_url __error_provider__: la lista supera el maximo de 1000000 canales"},
      {fake().url("/m3u/sized.m3u?bytes=100000&cut_after=5000"), "__error_connection__",
       "error add_m3u_url __error_connection__: descarga interrumpida: "},
      {"http://127.0.0.1:1/lista.m3u", "__error_connection__",
       "error add_m3u_url __error_connection__: error de conexion: "},
  };
  const std::string before = dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    testing::Reply reply = run("add_m3u_url", with_channel({{"name", "Lista"}, {"url", c.url}}));
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.error(), c.code);
    if (!c.logged.empty()) {
      EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    }
  }
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(log_text().find("127.0.0.1:1"), std::string::npos);
}

// A list whose gzip stream the connection cuts (no length to tell), or whose head gives two
// lengths, is a failed download: neither a new playlist nor a refresh saves the part that came.
TEST_F(AddM3u, CutOrContradictoryListsKeepTheCatalogue) {
  const std::string whole = fake().url("/m3u/list.m3u?entries=200");
  ASSERT_TRUE(run("add_m3u_url", with_channel({{"name", "Lista"}, {"url", whole}})).ok);
  // The gzip of these 200 entries is about 3,800 bytes; as two members, about 2,100 each.
  for (const std::string target : {"/m3u/list.m3u?entries=200&gzip=1&framing=close&cut_after=2000",
                                   "/m3u/list.m3u?entries=200&gzip=2&framing=close&cut_after=3000",
                                   "/m3u/list.m3u?entries=200&length2=20000",
                                   "/m3u/list.m3u?entries=200&gzip=1&length2=1500"}) {
    SCOPED_TRACE(target);
    const std::string before = dump();
    testing::Reply added =
        run("add_m3u_url", with_channel({{"name", "Otra"}, {"url", fake().url(target)}}));
    EXPECT_EQ(added.error(), "__error_connection__") << added.json;
    EXPECT_EQ(dump(), before);

    t.exec("UPDATE playlists SET url = '" + fake().url(target) + "'");
    const std::string stored = dump();
    testing::Reply refreshed = run("refresh_playlist", {{"id", 1}});
    EXPECT_EQ(refreshed.error(), "__error_connection__") << refreshed.json;
    EXPECT_EQ(dump(), stored);
    EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels"), "200");
    t.exec("UPDATE playlists SET url = '" + whole + "'");
  }
}

// A gzip body may hold several members, one after another: the list is all of them, for a new
// playlist and for a refresh alike, also when the first member is a small part of it.
TEST_F(AddM3u, AGzipListOfSeveralMembersIsReadWhole) {
  for (const std::string target :
       {"/m3u/list.m3u?entries=200&gzip=2", "/m3u/list.m3u?entries=200&gzip=5&framing=chunked"}) {
    SCOPED_TRACE(target);
    t.exec("DELETE FROM playlists");
    testing::Reply added =
        run("add_m3u_url", with_channel({{"name", "Lista"}, {"url", fake().url(target)}}));
    ASSERT_TRUE(added.ok) << added.json;
    EXPECT_EQ(Json::parse(added.json)["channel_count"], 200);
    const std::string id = std::to_string(Json::parse(added.json)["id"].get<int64_t>());
    t.exec("DELETE FROM channels WHERE id IN (SELECT id FROM channels ORDER BY id DESC LIMIT 50)");
    ASSERT_TRUE(run("refresh_playlist", {{"id", std::stoll(id)}}).ok);
    EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels WHERE playlist_id = " + id), "200");
    EXPECT_EQ(t.query_text("SELECT url FROM channels WHERE playlist_id = " + id +
                           " ORDER BY id DESC LIMIT 1"),
              fake().url("/m3u/stream/200.ts"));
  }
}

// A call the argument reader refuses runs nothing, and leaves no import behind to cancel.
TEST_F(AddM3u, RefusedArgumentsLeaveTheCancelFlagAndTheStore) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"add_m3u_url",
       {{"name", "x"}, {"url", fake().url("/m3u/list.m3u")}},
       "invalid args `onProgress` for command `add_m3u_url`: missing required key"},
      {"add_m3u_url", with_channel({{"name", 5}, {"url", "u"}}),
       "invalid args `name` for command `add_m3u_url`: invalid type: integer `5`, expected a "
       "string"},
      {"add_xtream", with_channel({{"name", "x"}, {"server", "s"}, {"username", "u"}}),
       "invalid args `password` for command `add_xtream`: missing required key"},
      {"update_playlist", with_channel({{"id", 1.5}, {"name", "x"}, {"url", "u"}}),
       "invalid args `id` for command `update_playlist`: invalid type: floating point `1.5`, "
       "expected i64"},
      {"update_playlist", with_channel({{"id", 1}, {"name", "x"}, {"url", "u"}, {"username", 3}}),
       "invalid args `username` for command `update_playlist`: invalid type: integer `3`, "
       "expected a string"},
      {"add_m3u_url", with_channel({{"name", "x"}, {"url", "u"}, {"importId", 7}}),
       "invalid args `importId` for command `add_m3u_url`: invalid type: integer `7`, expected a "
       "string"},
      {"refresh_playlist",
       {{"id", "1"}},
       "invalid args `id` for command `refresh_playlist`: invalid type: string \"1\", expected "
       "i64"},
  };
  const std::string before = dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    ASSERT_TRUE(cancel().ok);
    testing::Reply reply = run(c.command, c.args);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.error(), c.error);
    EXPECT_TRUE(imports_ended());
  }
  EXPECT_EQ(dump(), before);
  EXPECT_TRUE(fake().log().empty());
}

// The workspace's copy of a public free-to-air list, served by the fake provider.
TEST_F(AddM3u, TheRealPlaylist) {
  const std::filesystem::path path = LUMORA_SOURCE_DIR "/../shared/data/free-tv-playlist.m3u8";
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << path << " is absent: the real playlist lives beside the repository, in "
                 << "the workspace's shared/data, and is not copied into it";
  testing::Reply reply = run(
      "add_m3u_url", with_channel({{"name", "Free TV"}, {"url", fake().url("/m3u/real.m3u8")}}));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(Json::parse(reply.json)["channel_count"], 2059);
  EXPECT_EQ(t.query_text("SELECT name FROM channels ORDER BY id LIMIT 1"), "Kanali 7 \xE2\x93\x88");
  testing::Reply found = t.call("list_channels", {{"contentType", "live"}, {"search", "acheloos"}});
  ASSERT_TRUE(found.ok) << found.json;
  ASSERT_EQ(Json::parse(found.json).size(), 1u);
  EXPECT_EQ(Json::parse(found.json)[0]["url"],
            "https://acheloostv.streamings.gr/live/stream/index.m3u8");
}

// The real list's addresses that several entries share: "Canal 4" favourited lists once, with
// the lowest id of its address, and each shared address watched from every entry lists once.
TEST_F(AddM3u, TheRealPlaylistsSharedAddressesListTheirSavedItemsOnce) {
  const std::filesystem::path path = LUMORA_SOURCE_DIR "/../shared/data/free-tv-playlist.m3u8";
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << path << " is absent: the real playlist lives beside the repository, in "
                 << "the workspace's shared/data, and is not copied into it";
  testing::Reply added = run(
      "add_m3u_url", with_channel({{"name", "Free TV"}, {"url", fake().url("/m3u/real.m3u8")}}));
  ASSERT_TRUE(added.ok) << added.json;
  const int64_t playlist = Json::parse(added.json)["id"].get<int64_t>();
  // Every entry of an address that more than one entry has, with its address's lowest id.
  const Json shared = Json::parse(t.query_text(
      "SELECT json_group_array(json_object('name', name, 'url', url, 'logo', logo, "
      "'group_title', group_title, 'lowest', lowest)) FROM (SELECT c.name, c.url, c.logo, "
      "c.group_title, (SELECT min(id) FROM channels WHERE url = c.url) AS lowest "
      "FROM channels c WHERE (SELECT COUNT(*) FROM channels WHERE url = c.url) > 1 ORDER BY "
      "c.id)"));
  ASSERT_EQ(shared.size(), 45u);
  auto item = [&](const Json& entry) {
    return Json{{"playlist_id", playlist},
                {"content_type", "live"},
                {"ref", entry["url"]},
                {"name", entry["name"]},
                {"logo", entry["logo"]},
                {"url", entry["url"]},
                {"group_title", entry["group_title"]},
                {"series_id", nullptr},
                {"cover", nullptr}};
  };
  auto ids_by_url = [&](const testing::Reply& reply) {
    EXPECT_TRUE(reply.ok) << reply.json;
    std::map<std::string, std::vector<int64_t>> listed;
    for (const Json& row : Json::parse(reply.json))
      listed[row["url"].get<std::string>()].push_back(row["id"].get<int64_t>());
    return listed;
  };
  std::map<std::string, std::vector<int64_t>> lowest;
  for (const Json& entry : shared)
    lowest[entry["url"].get<std::string>()] = {entry["lowest"].get<int64_t>()};
  ASSERT_EQ(lowest.size(), 18u);

  const Json* canal4 = nullptr;
  for (const Json& entry : shared)
    if (entry["name"] == "Canal 4") canal4 = &entry;
  ASSERT_NE(canal4, nullptr);
  ASSERT_TRUE(t.call("add_favorite", {{"fav", item(*canal4)}}).ok);
  const Json args = {{"contentType", "live"}, {"playlistId", playlist}};
  testing::Reply favourites = t.call("list_favorite_channels", args);
  ASSERT_TRUE(favourites.ok) << favourites.json;
  ASSERT_EQ(Json::parse(favourites.json).size(), 1u) << favourites.json;
  EXPECT_EQ(Json::parse(favourites.json)[0]["name"], "Canal 4");
  EXPECT_EQ(Json::parse(favourites.json)[0]["id"], (*canal4)["lowest"]);

  for (const Json& entry : shared) ASSERT_TRUE(t.call("add_history", {{"item", item(entry)}}).ok);
  EXPECT_EQ(ids_by_url(t.call("list_history_channels", args)), lowest);
}

}  // namespace
}  // namespace lumora::import
