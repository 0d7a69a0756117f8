// The saves among the import's store jobs: one transaction for the row and the content, the vault
// written only after it committed, and no save into a playlist that is no longer the one its
// import read.
#include <gtest/gtest.h>

#include "import/import_fixture.hpp"

namespace lumora::import {
namespace {

using testing::ImportTest;
using testing::with_channel;

using SaveImport = ImportTest;

// A trigger of this connection only that refuses one step of a save.
std::string refusing(const std::string& event, const std::string& when) {
  return "CREATE TEMP TRIGGER refuse_save BEFORE " + event + " WHEN " + when +
         " BEGIN SELECT RAISE(ABORT, 'escritura rechazada'); END;";
}

TEST_F(SaveImport, AFailedStepLeavesTheStoreAndTheVaultAsTheyWere) {
  const std::string list = fake().url("/m3u/list.m3u?entries=6");
  ASSERT_TRUE(run("add_m3u_url", with_channel({{"name", "Lista"}, {"url", list}})).ok);
  ASSERT_TRUE(run("add_xtream", xtream_args()).ok);
  const std::string old_secret = "clave-9f3k2";
  ASSERT_TRUE(fake().credentials(fake().user(), "clave-nueva"));
  ASSERT_TRUE(fake().catalogue({{"live", 14}}));
  Json edit = with_channel({{"id", 2},
                            {"name", "Editada"},
                            {"url", fake().server()},
                            {"username", fake().user()},
                            {"password", "clave-nueva"}});
  Json added = xtream_args("Otra");
  added["password"] = "clave-nueva";
  struct Case {
    std::string name;
    std::string command;
    Json args;
    std::string trigger;
  } cases[] = {
      {"new list, its content refused", "add_m3u_url",
       with_channel({{"name", "Nueva"}, {"url", list}}),
       refusing("INSERT ON main.channels", "new.name LIKE 'Cine%'")},
      {"new account, its series refused", "add_xtream", added,
       refusing("INSERT ON main.series", "new.series_id = 5")},
      {"new account, its row refused", "add_xtream", added,
       refusing("INSERT ON main.playlists", "1")},
      {"edit, its content refused", "update_playlist", edit,
       refusing("INSERT ON main.channels", "new.content_type = 'movie'")},
      {"edit, its old content refused to go", "update_playlist", edit,
       refusing("DELETE ON main.series", "1")},
      {"edit, its row refused", "update_playlist", edit, refusing("UPDATE ON main.playlists", "1")},
      {"refresh, its content refused",
       "refresh_playlist",
       {{"id", 1}},
       refusing("INSERT ON main.channels", "new.name LIKE '% 3'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.exec(c.trigger);
    const std::string before = dump();
    testing::Reply reply = run(c.command, c.args);
    t.exec("DROP TRIGGER refuse_save");
    EXPECT_EQ(reply.error(), "__error_internal__");
    EXPECT_EQ(dump(), before);
    EXPECT_NE(log_text().find("error " + c.command + " __error_internal__: escritura rechazada"),
              std::string::npos)
        << log_text();
    // The edit's new password never reached the vault; no entry for a row that was not saved.
    EXPECT_EQ(t.backend().stored("playlist-2"), old_secret);
    EXPECT_EQ(t.backend().stored("playlist-3"), std::nullopt);
  }
  // The same calls go through once nothing refuses them.
  testing::Reply edited = run("update_playlist", edit);
  ASSERT_TRUE(edited.ok) << edited.json;
  EXPECT_EQ(t.backend().stored("playlist-2"), "clave-nueva");
  EXPECT_EQ(t.query_text("SELECT password IS NULL FROM playlists WHERE id = 2"), "1");
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM channels WHERE playlist_id = 2"), "22");
}

// A vault that refuses the password: the save stands, the password stays in the column, as
// the vault's rules keep it.
TEST_F(SaveImport, AVaultThatRefusesKeepsThePasswordInTheColumn) {
  t.backend().set_refuse_writes(true);
  testing::Reply reply = run("add_xtream", xtream_args());
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(t.query_text("SELECT password FROM playlists"), "clave-9f3k2");
  EXPECT_EQ(t.call("content_counts", {{"playlistId", 1}}).json,
            R"({"live":12,"movie":8,"series":5,"playlists":1})");
}

// Ids are handed out again: a refresh or an edit that outlives a delete and a new add under
// the same id must not write its old catalogue into the new playlist.
TEST_F(SaveImport, APlaylistReplacedMeanwhileIsNotWritten) {
  const std::string list = fake().url("/m3u/list.m3u?entries=5");
  struct Case {
    std::string name;
    std::string command;
    std::string new_url;  // of the playlist added in its place
    bool later_creation;  // the new row is created a few seconds later (same list)
  } cases[] = {
      {"refresh, another list", "refresh_playlist", fake().url("/m3u/list.m3u?entries=7"), false},
      {"refresh, same list later", "refresh_playlist", list, true},
      {"edit, another list", "update_playlist", fake().url("/m3u/list.m3u?entries=7"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.exec("DELETE FROM playlists");
    ASSERT_TRUE(fake().reset());
    ASSERT_TRUE(run("add_m3u_url", with_channel({{"name", "Vieja"}, {"url", list}})).ok);
    // Only the next request of the list is slow: the one of the refresh or edit.
    ASSERT_TRUE(fake().reset());
    ASSERT_TRUE(fake().script_path("/m3u/list.m3u", {{{"stall_after", 100}, {"stall_for", 5}}}));
    Json args = c.command == "refresh_playlist"
                    ? Json{{"id", 1}}
                    : with_channel({{"id", 1}, {"name", "Editada"}, {"url", list}});
    auto running = start(c.command, args);
    wait_for_request("path:/m3u/list.m3u");
    ASSERT_TRUE(t.call("delete_playlist", {{"id", 1}}).ok);
    testing::Reply added =
        run("add_m3u_url", with_channel({{"name", "Nueva"}, {"url", c.new_url}}));
    ASSERT_TRUE(added.ok) << added.json;
    ASSERT_EQ(Json::parse(added.json)["id"], 1);
    if (c.later_creation) {
      t.exec("UPDATE playlists SET created_at = created_at + 5");
    }
    const std::string before = dump();
    EXPECT_EQ(running.wait().error(), "__error_internal__");
    EXPECT_EQ(dump(), before);
    EXPECT_NE(log_text().find("error " + c.command +
                              " __error_internal__: la lista cambio mientras se importaba; no se "
                              "guarda nada"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace lumora::import
