// What an edit of an Xtream account does to the playlist's favourites and history: a new password
// moves their stream addresses to it in the edit's own transaction; another server or user, a
// failed edit and other playlists leave them as they are.
#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

#include "import/import_fixture.hpp"

namespace lumora::commands {
namespace {

using testing::ImportTest;
using testing::with_channel;

// Credentials with "/", "%", "_", a space and letters beyond ASCII, and how stream addresses
// write them.
const std::string kOldPassword = "cl_ve/9%2F k\u20ac\u00fc";
const std::string kOldSegment = "cl_ve%2F9%252F%20k%E2%82%AC%C3%BC";
const std::string kNewPassword = "n\u20acw/p%40ss w\u00f6rd";
const std::string kNewSegment = "n%E2%82%ACw%2Fp%2540ss%20w%C3%B6rd";

class SavedAddresses : public ImportTest {
 protected:
  // A favourite or history entry as the page sends it: a channel's address as ref and url, a
  // series by its id.
  static Json item(int64_t playlist, const std::string& type, const std::string& address,
                   const std::string& name) {
    const bool series = type == "series";
    return {{"playlist_id", playlist},
            {"content_type", type},
            {"ref", address},
            {"name", name},
            {"logo", nullptr},
            {"url", series ? Json(nullptr) : Json(address)},
            {"group_title", nullptr},
            {"series_id", series ? Json(std::stoll(address)) : Json(nullptr)},
            {"cover", nullptr}};
  }

  std::string first_address(int64_t playlist, const std::string& type) {
    return t.query_text("SELECT url FROM channels WHERE playlist_id = " + std::to_string(playlist) +
                        " AND content_type = '" + type + "' ORDER BY id LIMIT 1");
  }

  // A live channel, a movie and a series of the playlist, each a favourite and watched.
  void save_items(int64_t playlist) {
    for (const std::string type : {"live", "movie", "series"}) {
      const std::string address = type == "series" ? "1" : first_address(playlist, type);
      ASSERT_TRUE(t.call("add_favorite", {{"fav", item(playlist, type, address, type)}}).ok);
      ASSERT_TRUE(t.call("add_history", {{"item", item(playlist, type, address, type)}}).ok);
    }
  }

  // The playlist's favourites and history (but the entries named skipped), every column, or all
  // but their addresses.
  std::string saved_rows(int64_t playlist, bool addresses = true, const std::string& skipped = "") {
    std::string text;
    for (const auto& [table, time] :
         {std::pair{"favorites", "created_at"}, {"history", "watched_at"}}) {
      const std::string columns =
          "id, playlist_id, content_type, name, logo, group_title, series_id, cover, " +
          std::string(time) + (addresses ? ", ref, url" : "");
      text += t.query_text("SELECT json_group_array(json_array(" + columns + ")) FROM (SELECT " +
                           columns + " FROM " + table +
                           " WHERE playlist_id = " + std::to_string(playlist) + " AND name <> '" +
                           skipped + "' ORDER BY id)") +
              "\n";
    }
    return text;
  }

  Json account_args(const std::string& server, const std::string& user,
                    const std::string& password) const {
    return with_channel(
        {{"name", "Cuenta"}, {"server", server}, {"username", user}, {"password", password}});
  }

  Json edit_args(const std::string& url, const std::string& user,
                 const std::string& password) const {
    return with_channel(
        {{"id", 1}, {"name", "Editada"}, {"url", url}, {"username", user}, {"password", password}});
  }

  Json list(const std::string& command, const Json& args) {
    testing::Reply reply = t.call(command, args);
    EXPECT_TRUE(reply.ok) << reply.json;
    return reply.ok ? Json::parse(reply.json) : Json::array();
  }
};

TEST_F(SavedAddresses, ANewPasswordMovesThemToTheAccountsNewAddresses) {
  ASSERT_TRUE(fake().credentials(fake().user(), kOldPassword));
  // Two playlists of the same account: the same addresses, saved in each.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(run("add_xtream", account_args(fake().server(), fake().user(), kOldPassword)).ok);
  save_items(1);
  save_items(2);
  const std::string old_live = first_address(1, "live");
  ASSERT_EQ(old_live.rfind(fake().server() + "/live/usuario/" + kOldSegment + "/", 0), 0u)
      << old_live;
  // Addresses that only a pattern would take for the account's: "_" and "%" mean themselves.
  std::string lookalike = old_live;
  lookalike.replace(lookalike.find("cl_ve"), 5, "clXve");
  const std::string elsewhere = "http://elsewhere.test/movie/usuario/" + kOldSegment + "/9.mp4";
  ASSERT_TRUE(t.call("add_favorite", {{"fav", item(1, "live", lookalike, "parecido")}}).ok);
  ASSERT_TRUE(t.call("add_history", {{"item", item(1, "movie", elsewhere, "otro servidor")}}).ok);
  // An item saved under both passwords keeps the entry of the new one.
  const std::string second_live = t.query_text(
      "SELECT url FROM channels WHERE playlist_id = 1 AND content_type = 'live' ORDER BY id "
      "LIMIT 1 OFFSET 1");
  std::string second_live_after = second_live;
  second_live_after.replace(second_live.find(kOldSegment), kOldSegment.size(), kNewSegment);
  ASSERT_TRUE(t.call("add_history", {{"item", item(1, "live", second_live, "doble")}}).ok);
  ASSERT_TRUE(t.call("add_history", {{"item", item(1, "live", second_live_after, "doble")}}).ok);
  const std::string kept_double =
      t.query_text("SELECT id FROM history WHERE ref = '" + second_live_after + "'");
  const std::string other_playlist = saved_rows(2);
  const std::string kept_fields = saved_rows(1, false, "doble");

  ASSERT_TRUE(fake().credentials(fake().user(), kNewPassword));
  // The same base written otherwise: the scheme's letter case and a trailing "/".
  std::string server = fake().server() + "/";
  server.replace(0, 4, "HTTP");
  testing::Reply reply = run("update_playlist", edit_args(server, fake().user(), kNewPassword));
  ASSERT_TRUE(reply.ok) << reply.json << log_text();

  const std::string new_prefix = fake().server() + "/live/usuario/" + kNewSegment + "/";
  EXPECT_EQ(first_address(1, "live").rfind(new_prefix, 0), 0u);
  // Each moved entry lists with its catalogue row again, the row of its new address.
  for (const std::string command : {"list_favorite_channels", "list_history_channels"}) {
    for (const std::string type : {"live", "movie"}) {
      SCOPED_TRACE(command + " " + type);
      Json rows = list(command, {{"contentType", type}, {"playlistId", 1}});
      auto moved = std::find_if(rows.begin(), rows.end(),
                                [&](const Json& row) { return row["name"] == type; });
      ASSERT_NE(moved, rows.end()) << rows.dump();
      EXPECT_EQ((*moved)["url"], first_address(1, type));
      EXPECT_EQ(t.query_text("SELECT url FROM channels WHERE id = " +
                             std::to_string((*moved)["id"].get<int64_t>())),
                first_address(1, type));
    }
  }
  for (const std::string command : {"list_favorite_series", "list_history_series"}) {
    Json rows = list(command, {{"playlistId", 1}});
    ASSERT_EQ(rows.size(), 1u) << command;
    EXPECT_GT(rows[0]["id"].get<int64_t>(), 0) << command;
  }
  Json keys = list("favorite_keys", {{"playlistId", 1}});
  EXPECT_NE(std::find(keys.begin(), keys.end(), "live:" + first_address(1, "live")), keys.end())
      << keys.dump();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "series:1"), keys.end()) << keys.dump();

  // No address of the account under its old password is left; ids, names and times stay, and so
  // do the look-alike, the other server's address and the other playlist's entries.
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM (SELECT name, url, ref FROM favorites WHERE "
                         "playlist_id = 1 UNION ALL SELECT name, url, ref FROM history WHERE "
                         "playlist_id = 1) WHERE name <> 'otro servidor' AND (instr(url, '" +
                         kOldSegment + "') > 0 OR instr(ref, '" + kOldSegment + "') > 0)"),
            "0");
  EXPECT_EQ(t.query_text("SELECT group_concat(id || ' ' || url) FROM history WHERE name = 'doble'"),
            kept_double + " " + second_live_after);
  EXPECT_EQ(saved_rows(1, false, "doble"), kept_fields);
  EXPECT_EQ(t.query_text("SELECT url || ref FROM favorites WHERE name = 'parecido'"),
            lookalike + lookalike);
  EXPECT_EQ(t.query_text("SELECT url || ref FROM history WHERE name = 'otro servidor'"),
            elsewhere + elsewhere);
  EXPECT_EQ(saved_rows(2), other_playlist);
}

// Another user or another server may give the same ids to other items: the entries stay as the
// user saved them, listed as gone from the catalogue.
TEST_F(SavedAddresses, AnotherServerOrUserLeavesThemAsSaved) {
  testnet::FakeProvider other({.password = kOldPassword});
  ASSERT_TRUE(other.ready());
  struct Case {
    std::string name;
    std::string server;
    std::string user;
  } cases[] = {
      {"another user", fake().server(), "otro"},
      {"another server", other.server(), fake().user()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fake().reset());
    t.exec("DELETE FROM playlists");
    ASSERT_TRUE(fake().credentials(fake().user(), kOldPassword));
    ASSERT_TRUE(run("add_xtream", account_args(fake().server(), fake().user(), kOldPassword)).ok);
    const int64_t id = std::stoll(t.query_text("SELECT id FROM playlists"));
    save_items(id);
    const std::string before = saved_rows(id);
    ASSERT_TRUE(fake().credentials(c.user, kOldPassword));
    Json edit = edit_args(c.server, c.user, kOldPassword);
    edit["id"] = id;
    testing::Reply reply = run("update_playlist", edit);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(saved_rows(id), before);
    Json rows = list("list_favorite_channels", {{"contentType", "live"}, {"playlistId", id}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_LT(rows[0]["id"].get<int64_t>(), 0);
  }
}

// A refusal after the move, or of the move itself, leaves the entries, the row and the content
// as they were; the same edit then goes through.
TEST_F(SavedAddresses, AFailedEditLeavesThemAsTheyWere) {
  ASSERT_TRUE(fake().credentials(fake().user(), kOldPassword));
  ASSERT_TRUE(run("add_xtream", account_args(fake().server(), fake().user(), kOldPassword)).ok);
  save_items(1);
  ASSERT_TRUE(fake().credentials(fake().user(), kNewPassword));
  const Json edit = edit_args(fake().server(), fake().user(), kNewPassword);
  for (const std::string trigger :
       {"INSERT ON main.channels WHEN new.content_type = 'movie'", "UPDATE ON main.history"}) {
    SCOPED_TRACE(trigger);
    t.exec("CREATE TEMP TRIGGER refuse BEFORE " + trigger +
           " BEGIN SELECT RAISE(ABORT, 'escritura rechazada'); END;");
    const std::string before = dump() + saved_rows(1);
    testing::Reply reply = run("update_playlist", edit);
    t.exec("DROP TRIGGER refuse");
    EXPECT_EQ(reply.error(), "__error_internal__");
    EXPECT_EQ(dump() + saved_rows(1), before);
    EXPECT_EQ(t.backend().stored("playlist-1"), kOldPassword);
  }
  ASSERT_TRUE(run("update_playlist", edit).ok);
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM history WHERE instr(url, '" + kNewSegment + "')"),
            "2");
}

}  // namespace
}  // namespace lumora::commands
