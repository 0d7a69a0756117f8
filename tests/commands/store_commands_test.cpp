// The store commands through the real dispatcher, runtime and a real iptv.db file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "commands/recording_call.hpp"

namespace lumora::commands {
namespace {

using testing::make_call;
using testing::TestApp;

// googletest builds a new fixture for each test, so every test starts from its own database with
// the rows below and can rely on their ids.
class StoreCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The playlists come first because foreign keys are enforced. Ids that are not given follow
    // the order of insertion: Alpha 1, beta 2, Gamma 3, Delta 4, and Show is series row 1 with
    // series_id 77. beta has an empty group, and News occurs in both playlists.
    t.exec(
        "INSERT INTO playlists (id, name, kind, url, username, password, created_at) VALUES "
        "(1, 'One', 'm3u_url', 'http://one/list.m3u', NULL, NULL, 1),"
        "(2, 'Two', 'xtream', 'http://two', 'user', NULL, 2);"
        "INSERT INTO channels (playlist_id, name, url, group_title, content_type) VALUES "
        "(1, 'Alpha', 'http://one/a', 'News', 'live'), (1, 'beta', 'http://one/b', '', 'live'),"
        "(1, 'Gamma', 'http://one/g', 'Films', 'movie'), (2, 'Delta', 'http://two/d', 'News', "
        "'live');"
        "INSERT INTO series (playlist_id, series_id, name, group_title) VALUES (2, 77, 'Show', "
        "'S');");
  }
  TestApp t;
};

TEST_F(StoreCommands, RepliesOfTheReadCommands) {
  // Several rows look alike but pin different rules. A limit of 0 gives an empty list, not an
  // unlimited one, and offset -1 starts at the first row. Group "" selects only beta, whose group
  // is empty, whereas a null playlistId does not filter at all. list_categories names News once
  // for two playlists and leaves the empty group out. With playlistId 1 the counts shrink to 2, 1
  // and 0, but playlists stays 2.
  struct Case {
    // reply is the complete JSON text, so the order of members and the explicit nulls are checked
    // as well.
    std::string command, args, reply;
  } cases[] = {
      {"list_playlists", "{}",
       R"([{"id":1,"name":"One","kind":"m3u_url","channel_count":3,"username":null},)"
       R"({"id":2,"name":"Two","kind":"xtream","channel_count":1,"username":"user"}])"},
      {"content_counts", "{}", R"({"live":3,"movie":1,"series":1,"playlists":2})"},
      {"content_counts", R"({"playlistId":null})",
       R"({"live":3,"movie":1,"series":1,"playlists":2})"},
      {"content_counts", R"({"playlistId":1})", R"({"live":2,"movie":1,"series":0,"playlists":2})"},
      {"content_counts", R"({"playlistId":99})",
       R"({"live":0,"movie":0,"series":0,"playlists":2})"},
      {"list_categories", R"({"contentType":"live"})", R"(["News"])"},
      {"list_categories", R"({"contentType":"series","playlistId":2})", R"(["S"])"},
      {"list_channels", R"({"contentType":"live","limit":200,"offset":-1})",
       R"([{"id":1,"playlist_id":1,"name":"Alpha","url":"http://one/a","logo":null,)"
       R"("group_title":"News","tvg_id":null,"content_type":"live"},)"
       R"({"id":2,"playlist_id":1,"name":"beta","url":"http://one/b","logo":null,)"
       R"("group_title":"","tvg_id":null,"content_type":"live"},)"
       R"({"id":4,"playlist_id":2,"name":"Delta","url":"http://two/d","logo":null,)"
       R"("group_title":"News","tvg_id":null,"content_type":"live"}])"},
      {"list_channels", R"({"contentType":"live","group":"","playlistId":null})",
       R"([{"id":2,"playlist_id":1,"name":"beta","url":"http://one/b","logo":null,)"
       R"("group_title":"","tvg_id":null,"content_type":"live"}])"},
      {"list_channels", R"({"contentType":"live","limit":0})", "[]"},
      {"list_channels", R"({"contentType":"series"})", "[]"},
      {"list_series", R"({"search":"sho"})",
       R"([{"id":1,"playlist_id":2,"series_id":77,"name":"Show","cover":null,"group_title":"S"}])"},
      {"get_playlist_source", R"({"id":1})",
       R"({"kind":"m3u_url","url":"http://one/list.m3u","username":"","password":""})"},
      {"favorite_keys", "{}", "[]"},
      {"list_favorite_channels", R"({"contentType":"live"})", "[]"},
      {"list_favorite_series", "{}", "[]"},
      {"list_history_channels", R"({"contentType":"movie","playlistId":1})", "[]"},
      {"list_history_series", "{}", "[]"},
      {"clear_history", "{}", "null"},
      {"remove_favorite", R"({"playlistId":1,"contentType":"live","itemRef":"nothing"})", "null"},
      {"delete_playlist", R"({"id":42})", "null"},
  };
  // The rows share one database, so the commands that write stand last. They find nothing to
  // remove here, no history, no such favourite and no playlist 42, and still reply null, not an
  // error.
  for (const Case& c : cases) {
    auto reply = t.call(c.command, Json::parse(c.args));
    EXPECT_TRUE(reply.ok) << c.command << " " << c.args << ": " << reply.json;
    EXPECT_EQ(reply.json, c.reply) << c.command << " " << c.args;
  }
}

TEST_F(StoreCommands, ArgumentErrorsNameKeyAndCommandAndRunNothing) {
  // The row with [1,2] shows that a JSON body which is no object counts as one without keys, so
  // the first required argument is reported missing.
  struct Case {
    std::string command, args, error;
  } cases[] = {
      {"list_channels", "{}",
       "invalid args `contentType` for command `list_channels`: missing required key"},
      {"list_channels", R"({"contentType":"live","limit":200.0})",
       "invalid args `limit` for command `list_channels`: invalid type: floating point `200.0`, "
       "expected i64"},
      {"list_channels", R"({"contentType":"live","limit":"200"})",
       "invalid args `limit` for command `list_channels`: invalid type: string \"200\", "
       "expected i64"},
      {"list_channels", R"({"contentType":"live","offset":9223372036854775808})",
       "invalid args `offset` for command `list_channels`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      // The earlier argument decides.
      {"list_channels", R"({"contentType":"live","group":5,"limit":"x"})",
       "invalid args `group` for command `list_channels`: invalid type: integer `5`, expected "
       "a string"},
      {"list_channels", R"([1,2])",
       "invalid args `contentType` for command `list_channels`: missing required key"},
      {"delete_playlist", R"({"id":"1"})",
       "invalid args `id` for command `delete_playlist`: invalid type: string \"1\", expected "
       "i64"},
      {"delete_playlist", "{}",
       "invalid args `id` for command `delete_playlist`: missing required key"},
      {"rename_playlist", R"({"id":1})",
       "invalid args `name` for command `rename_playlist`: missing required key"},
      {"add_history", R"({"item":{"playlist_id":1}})",
       "invalid args `item` for command `add_history`: missing field `content_type`"},
      {"add_favorite", R"({"fav":null})",
       "invalid args `fav` for command `add_favorite`: invalid type: null, expected struct "
       "FavoriteInput"},
  };
  for (const Case& c : cases) {
    auto reply = t.call(c.command, Json::parse(c.args));
    EXPECT_FALSE(reply.ok) << c.command << " " << c.args;
    EXPECT_EQ(reply.error(), c.error) << c.command << " " << c.args;
  }
  // The refused delete and rename both aimed at playlist 1, so the count and the name show that
  // neither touched the store.
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM playlists"), "2");
  EXPECT_EQ(t.query_text("SELECT name FROM playlists WHERE id = 1"), "One");
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM history"), "0");

  // Raw bytes instead of a JSON object.
  auto raw = make_call("delete_playlist", app::RawBody{"id=1"});
  ASSERT_TRUE(commands::dispatch_command(t.app(), std::move(raw.call)));
  auto reply = raw.resolver->wait();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(),
            "invalid args `id` for command `delete_playlist`: the call carries raw bytes instead "
            "of a JSON object");
  // The bytes read id=1, but they are not interpreted: playlist 1 is still there.
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM playlists"), "2");
}

TEST_F(StoreCommands, StoreErrorsArriveAsOneJsonString) {
  auto source = t.call("get_playlist_source", Json::parse(R"({"id":99})"));
  EXPECT_FALSE(source.ok);
  // Compares the JSON text, quotes included, to show that the error value is a plain string and
  // not an object.
  EXPECT_EQ(source.json, "\"Query returned no rows\"");
  auto fav = t.call("add_favorite", Json::parse(R"({"fav":{"playlist_id":99,"content_type":"live",)"
                                                R"("ref":"u","name":"N","url":"u"}})"));
  EXPECT_FALSE(fav.ok);
  EXPECT_EQ(fav.json, "\"FOREIGN KEY constraint failed\"");
  // Stands last in the test because the history table is gone from here on.
  t.exec("DROP TABLE history");
  auto broken = t.call("list_history_series", Json::object());
  EXPECT_FALSE(broken.ok);
  // Checked before error() is used, which decodes the reply as a string and would throw on any
  // other JSON value.
  EXPECT_TRUE(Json::parse(broken.json).is_string());
  EXPECT_NE(broken.error().find("no such table"), std::string::npos) << broken.json;
}

TEST_F(StoreCommands, RenameTrimsExactlyTheWhiteSpaceSet) {
  // The rows fix the limits of the set on both sides. Characters outside ASCII such as U+00A0,
  // U+0085 and U+3000 are trimmed, while U+200B and the controls U+001C to U+001F stay. Only the
  // ends are trimmed: " My  News " loses one blank on each side and keeps the two in the middle.
  struct Case {
    std::string name, stored;
  } cases[] = {
      {"  News  ", "News"},
      {"\t\n\r\v\fNews\r\n", "News"},
      {"\xC2\xA0News\xC2\xA0", "News"},          // U+00A0
      {"\xE3\x80\x80News\xE3\x80\x80", "News"},  // U+3000
      {"\xC2\x85\xE1\x9A\x80\xE2\x80\x8A"
       "News"
       "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F",
       "News"},  // U+0085 U+1680 U+200A ... U+205F
      {"\xE2\x80\x8BNews\xE2\x80\x8B", "\xE2\x80\x8BNews\xE2\x80\x8B"},  // U+200B stays
      {"\x1CNews\x1F", "\x1CNews\x1F"},                                  // U+001C..U+001F stay
      {" My  News ", "My  News"},                                        // inner blanks stay
      {" \xE3\x80\x80\t", ""},  // only white space: the empty name
  };
  for (const Case& c : cases) {
    // Json turns a list of pairs that each begin with a string into an object, here with the
    // members id and name.
    Json args = {{"id", 1}, {"name", c.name}};
    auto reply = t.call("rename_playlist", args);
    EXPECT_EQ(reply.json, "null") << c.name;
    // The reply is null whatever was stored, so the name has to be read back. An empty name shows
    // as an empty text, unlike the words query_text gives for NULL or for no row.
    EXPECT_EQ(t.query_text("SELECT name FROM playlists WHERE id = 1"), c.stored) << c.name;
  }
}

TEST_F(StoreCommands, FavouritesAndHistoryRoundTrip) {
  // The array form stores the same record as the object form.
  EXPECT_EQ(t.call("add_favorite", Json::parse(R"({"fav":[1,"live","http://one/a","Alpha",)"
                                               R"(null,"http://one/a",null,null,null]})"))
                .json,
            "null");
  EXPECT_EQ(t.call("add_favorite", Json::parse(R"({"fav":{"playlist_id":2,"content_type":"series",)"
                                               R"("ref":"77","name":"Show","series_id":77}})"))
                .json,
            "null");
  auto keys = Json::parse(t.call("favorite_keys", Json::object()).json);
  // Sorted because the test does not depend on the order of the keys. Each key is the content
  // type, a colon and the ref.
  std::vector<std::string> sorted = keys.get<std::vector<std::string>>();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"live:http://one/a", "series:77"}));
  EXPECT_EQ(t.call("favorite_keys", Json::parse(R"({"playlistId":2})")).json, R"(["series:77"])");
  // Alpha is still in the catalogue, so the entry carries its channel id 1. The group is null
  // although the catalogue says News, because it comes from the favourite, which was sent without
  // one.
  EXPECT_EQ(t.call("list_favorite_channels", Json::parse(R"({"contentType":"live"})")).json,
            R"([{"id":1,"playlist_id":1,"name":"Alpha","url":"http://one/a","logo":null,)"
            R"("group_title":null,"tvg_id":null,"content_type":"live"}])");
  EXPECT_EQ(t.call("list_favorite_series", Json::object()).json,
            R"([{"id":1,"playlist_id":2,"series_id":77,"name":"Show","cover":null,)"
            R"("group_title":null}])");
  EXPECT_EQ(t.call("remove_favorite",
                   Json::parse(R"({"playlistId":1,"contentType":"live","itemRef":"http://one/a"})"))
                .json,
            "null");
  // Asks for playlist 1 only; the series favourite of playlist 2 was not removed.
  EXPECT_EQ(t.call("favorite_keys", Json::parse(R"({"playlistId":1})")).json, "[]");

  // No channel has this url, so the entry stands for something watched that has since left the
  // playlist.
  EXPECT_EQ(t.call("add_history",
                   Json::parse(R"({"item":{"playlist_id":1,"content_type":"movie",)"
                               R"("ref":"http://gone","name":"Gone","url":"http://gone"}})"))
                .json,
            "null");
  auto history =
      Json::parse(t.call("list_history_channels", Json::parse(R"({"contentType":"movie"})")).json);
  ASSERT_EQ(history.size(), 1u);
  // A favourite found in the catalogue has the channel's positive id, as above; an entry without a
  // match gets a negative one, which cannot collide with it.
  EXPECT_LT(history[0]["id"].get<int64_t>(), 0);  // no longer in the catalogue
  EXPECT_EQ(t.call("clear_history", Json::object()).json, "null");
  EXPECT_EQ(t.call("list_history_channels", Json::parse(R"({"contentType":"movie"})")).json, "[]");
}

TEST_F(StoreCommands, HistoryListsReplyTheNewestTwoHundredEntries) {
  // 250 watched movies and 250 watched series, one second apart (entry i watched at 1000 + i).
  t.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
      "INSERT INTO history (playlist_id, content_type, ref, name, url, watched_at) "
      "SELECT 1, 'movie', 'm' || i, 'Movie ' || i, 'http://one/m' || i, 1000 + i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
      "INSERT INTO history (playlist_id, content_type, ref, name, series_id, watched_at) "
      "SELECT 2, 'series', 's' || i, 'Series ' || i, i, 1000 + i FROM n;");
  // The expected names below rest on this value: entries 250 down to 51 are exactly 200. With
  // another limit the test stops here instead of failing in every row.
  ASSERT_EQ(store::kHistoryListLimit, 200);
  // Each list is checked with and without playlistId; the results agree because all movies belong
  // to playlist 1 and all series to playlist 2.
  struct Case {
    std::string command, args, newest, oldest;
  } cases[] = {
      {"list_history_channels", R"({"contentType":"movie"})", "Movie 250", "Movie 51"},
      {"list_history_channels", R"({"contentType":"movie","playlistId":1})", "Movie 250",
       "Movie 51"},
      {"list_history_series", "{}", "Series 250", "Series 51"},
      {"list_history_series", R"({"playlistId":2})", "Series 250", "Series 51"},
  };
  for (const Case& c : cases) {
    auto reply = t.call(c.command, Json::parse(c.args));
    ASSERT_TRUE(reply.ok) << c.command << ": " << reply.json;
    Json rows = Json::parse(reply.json);
    ASSERT_EQ(rows.size(), 200u) << c.command << " " << c.args;
    // The newest entry comes first, so the front is number 250 and the back number 51.
    EXPECT_EQ(rows.front()["name"], c.newest) << c.command;
    EXPECT_EQ(rows.back()["name"], c.oldest) << c.command;
  }
  // With fewer entries than the limit every one comes back.
  t.exec("DELETE FROM history WHERE watched_at <= 1000 + 51");
  // The delete removes entries 1 to 51, watched at 1001 to 1051, which leaves 250 - 51 = 199, one
  // below the limit.
  EXPECT_EQ(Json::parse(t.call("list_history_series", Json::object()).json).size(), 199u);
}

TEST_F(StoreCommands, PasswordsComeFromTheVaultAndLeaveWithThePlaylist) {
  // Written straight to the vault under the entry name derived from the playlist id; the password
  // column of the row is NULL.
  t.app().vault->write_vault_entry(store::playlist_vault_entry(2), "s3cret:@/");
  EXPECT_EQ(t.call("get_playlist_source", Json::parse(R"({"id":2})")).json,
            R"({"kind":"xtream","url":"http://two","username":"user","password":"s3cret:@/"})");
  EXPECT_EQ(t.call("delete_playlist", Json::parse(R"({"id":2})")).json, "null");
  // Deleting the playlist has to clear its vault entry too, or the password would outlive it.
  EXPECT_FALSE(t.backend().stored(store::playlist_vault_entry(2)).has_value());
  EXPECT_EQ(t.call("list_playlists", Json::object()).json,
            R"([{"id":1,"name":"One","kind":"m3u_url","channel_count":3,"username":null}])");
  // The only series belonged to playlist 2 and goes with it.
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM series"), "0");
}

// A long save holds the writer inside its transaction: the read commands are answered meanwhile
// from the last committed state, a write waits for the save, and once the save commits every
// read sees it.
TEST_F(StoreCommands, ReadsAreAnsweredWhileASaveHoldsTheWriter) {
  // Two signals order the threads: holding says that the transaction is open, release lets it
  // commit.
  std::promise<void> holding;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Atomic because the save thread sets it while this thread reads it.
  std::atomic<bool> committed{false};
  std::thread save([&] {
    t.app().db->with_db([&](store::Database& db) {
      // BEGIN IMMEDIATE takes SQLite's write lock at once, and the insert leaves a change that
      // other connections must not see yet.
      ASSERT_TRUE(db.execute_batch("BEGIN IMMEDIATE;"
                                   "INSERT INTO channels (playlist_id, name, url, content_type) "
                                   "VALUES (1, 'Omega', 'http://one/o', 'live');")
                      .ok());
      holding.set_value();
      (void)released.wait_for(std::chrono::seconds(60));
      // Runs before with_db returns, so the flag is set before a waiting write can get the
      // connection.
      committed = db.execute_batch("COMMIT").ok();
    });
  });
  // Without this wait the reads could run before the transaction exists and prove nothing.
  holding.get_future().wait();

  // Sent with make_call because TestApp::call would wait for a reply that cannot come before the
  // release.
  auto rename = make_call("rename_playlist", Json{{"id", 1}, {"name", "Renamed"}});
  ASSERT_TRUE(commands::dispatch_command(t.app(), std::move(rename.call)));
  // before is the state without the open transaction, after the one with both writes: Omega gets
  // id 5, following the four channels of SetUp, playlist 1 counts 4 channels instead of 3, and its
  // name becomes Renamed.
  struct Case {
    std::string command, args, before, after;
  } cases[] = {
      {"content_counts", "{}", R"({"live":3,"movie":1,"series":1,"playlists":2})",
       R"({"live":4,"movie":1,"series":1,"playlists":2})"},
      {"list_channels", R"({"contentType":"live","search":"omega"})", "[]",
       R"([{"id":5,"playlist_id":1,"name":"Omega","url":"http://one/o","logo":null,)"
       R"("group_title":null,"tvg_id":null,"content_type":"live"}])"},
      {"list_playlists", "{}",
       R"([{"id":1,"name":"One","kind":"m3u_url","channel_count":3,"username":null},)"
       R"({"id":2,"name":"Two","kind":"xtream","channel_count":1,"username":"user"}])",
       R"([{"id":1,"name":"Renamed","kind":"m3u_url","channel_count":4,"username":null},)"
       R"({"id":2,"name":"Two","kind":"xtream","channel_count":1,"username":"user"}])"},
  };
  for (const Case& c : cases) {
    auto reply = t.call(c.command, Json::parse(c.args));
    // A read that had to wait for the writer would return only after the save gave up waiting and
    // committed, so the flag tells the two apart.
    EXPECT_FALSE(committed) << c.command << " waited for the save";
    EXPECT_EQ(reply.json, c.before) << c.command;
  }
  // The rename was sent before all these reads and is still unanswered, which shows it queued
  // behind the save.
  EXPECT_FALSE(rename.resolver->now().has_value()) << "a write ran beside the save";

  release.set_value();
  // Joined before the flag is asserted, so the commit has been tried by then.
  save.join();
  ASSERT_TRUE(committed);
  // The rename has to be finished before the last reads, because their expected replies contain
  // the new name.
  auto renamed = rename.resolver->wait();
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->json, "null");
  for (const Case& c : cases) EXPECT_EQ(t.call(c.command, Json::parse(c.args)).json, c.after);
}

TEST_F(StoreCommands, ConcurrentCallsAreEachRepliedOnce) {
  // A multiple of four, so each of the four sorts of call below occurs 75 times.
  constexpr int kCalls = 300;
  std::vector<testing::TestCall> calls;
  calls.reserve(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    switch (i % 4) {
      case 0:
        calls.push_back(make_call("content_counts", Json::object()));
        break;
      case 1:
        calls.push_back(make_call("list_channels", Json::parse(R"({"contentType":"live"})")));
        break;
      case 2:
        // All renames write the same row. They change no count and no channel, so the replies
        // expected from the reads hold however the calls interleave.
        calls.push_back(
            make_call("rename_playlist", Json{{"id", 1}, {"name", " n" + std::to_string(i)}}));
        break;
      default:
        // Lacks contentType, so a quarter of the calls fail; errors must arrive exactly once as
        // well.
        calls.push_back(make_call("list_channels", Json::parse(R"({"limit":1})")));
        break;
    }
  }
  // Everything is dispatched before the first wait, which lets the calls overlap.
  for (auto& c : calls) ASSERT_TRUE(commands::dispatch_command(t.app(), std::move(c.call)));
  // The calls are checked in the order they were sent, but may be answered in any order, as each
  // has its own resolver.
  for (int i = 0; i < kCalls; ++i) {
    auto reply = calls[i].resolver->wait();
    ASSERT_TRUE(reply.has_value()) << i;
    switch (i % 4) {
      case 0:
        EXPECT_EQ(reply->json, R"({"live":3,"movie":1,"series":1,"playlists":2})");
        break;
      case 1:
        EXPECT_EQ(Json::parse(reply->json).size(), 3u);
        break;
      case 2:
        EXPECT_EQ(reply->json, "null");
        break;
      default:
        EXPECT_FALSE(reply->ok);
        break;
    }
  }
  // Let any stray second delivery surface before counting.
  t.app().runtime.shutdown();
  for (auto& c : calls) EXPECT_EQ(c.resolver->deliveries(), 1);
}

// Closing the program must not wait for a read of the store (a search, say): the one running
// ends when the state goes, instead of the pool waiting for it.
// A read on either connection (the writer's, or the read connection list pages and searches use)
// still running when the state goes is ended.
TEST(StoreShutdown, AReadRunningWhenTheStateGoesEndsOnEitherConnection) {
  for (bool on_reader : {false, true}) {
    SCOPED_TRACE(on_reader ? "read connection" : "writing connection");
    // On the heap so that the test can destroy the whole state at a chosen moment.
    auto t = std::make_unique<TestApp>();
    std::promise<void> started;
    // Shared with the task, which may still be using the promise when the state is torn down.
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> ended = outcome->get_future();
    // The task holds its own reference to db, so the connections outlive the application state
    // until the task ends. The query therefore has to be interrupted; it does not end by its
    // connection being destroyed.
    asio::post(t->app().runtime.blocking(), [db = t->app().db, on_reader, &started, outcome] {
      auto endless = [&](store::Database& connection) {
        // Set just before the statement runs, so the waiting test knows that the task already has
        // the connection.
        started.set_value();
        // The recursion has no end condition, so the count would never finish by itself.
        return connection.execute_batch(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
            "SELECT count(*) FROM c");
      };
      Status run = on_reader ? db->with_reader(endless) : db->with_db(endless);
      outcome->set_value(run.ok() ? "ok" : run.error());
    });
    started.get_future().wait();
    // The signal comes slightly before the statement starts; the pause gives SQLite time to be
    // inside it when the state goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t.reset();
    // SQLite's own text for a statement stopped by an interrupt. get() also blocks until the task
    // has reported, so a read that is never ended would hang here.
    EXPECT_EQ(ended.get(), "interrupted");
  }
}

}  // namespace
}  // namespace lumora::commands
