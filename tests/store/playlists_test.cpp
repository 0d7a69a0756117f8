// Playlist listing, counts, source reads, settings and the one-transaction content replacement.
#include <sqlite3.h>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "store_fixture.hpp"

namespace lumora::store::testing {
namespace {

using PlaylistStoreTest = StoreTest;

TEST_F(PlaylistStoreTest, EmptyStoreListsNothingAndCountsZero) {
  auto listed = db_list_playlists(db());
  ASSERT_OK(listed);
  EXPECT_EQ(playlist_summaries_response(*listed), "[]");
  auto counts = db_content_counts(db(), std::nullopt);
  ASSERT_OK(counts);
  EXPECT_EQ(to_json_text(serialize_content_counts(*counts)),
            R"({"live":0,"movie":0,"series":0,"playlists":0})");
}

TEST_F(PlaylistStoreTest, CountsOfOnePlaylistAndOfAll) {
  int64_t a = add_playlist("a");
  int64_t b = add_playlist("b");
  ASSERT_OK(db_replace_playlist_contents(
      db(), a,
      {live("l1", "u1"), live("l2", "u2"), live("l3", "u3"), movie("m1", "v1"), movie("m2", "v2")},
      {series(1, "s1"), series(2, "s2"), series(3, "s3"), series(4, "s4")}));
  ASSERT_OK(db_replace_playlist_contents(db(), b, {live("x", "x")}, {series(9, "y")}));

  struct Case {
    OptInt playlist;
    std::string json;
  } cases[] = {
      {a, R"({"live":3,"movie":2,"series":4,"playlists":2})"},
      {b, R"({"live":1,"movie":0,"series":1,"playlists":2})"},
      {std::nullopt, R"({"live":4,"movie":2,"series":5,"playlists":2})"},
      {12345, R"({"live":0,"movie":0,"series":0,"playlists":2})"},
  };
  for (const auto& c : cases) {
    auto counts = db_content_counts(db(), c.playlist);
    ASSERT_OK(counts);
    EXPECT_EQ(to_json_text(serialize_content_counts(*counts)), c.json);
  }
  auto listed = db_list_playlists(db());
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].channel_count, 5);
  EXPECT_EQ((*listed)[1].channel_count, 1);
}

TEST_F(PlaylistStoreTest, KindTextsAndSummaryJson) {
  struct Case {
    const char* stored;
    const char* listed;
  } cases[] = {
      {"xtream", "xtream"}, {"m3u_url", "m3u_url"}, {"XTREAM", "m3u_url"}, {"other", "m3u_url"}};
  for (const auto& c : cases) {
    exec(std::string("INSERT INTO playlists (name, kind, username, created_at) VALUES ('n', '") +
         c.stored + "', NULL, 1)");
    int64_t id = db().last_insert_rowid();
    auto listed = db_list_playlists(db());
    ASSERT_OK(listed);
    EXPECT_EQ(playlist_summaries_response(*listed), R"([{"id":)" + std::to_string(id) +
                                                        R"(,"name":"n","kind":")" + c.listed +
                                                        R"(","channel_count":0,"username":null}])");
    auto source = db_get_playlist_source(db(), vault_, id);
    ASSERT_OK(source);
    EXPECT_EQ(source->kind, c.stored);  // as stored, not reduced
    EXPECT_EQ(
        to_json_text(serialize_playlist_source(*source)),
        std::string(R"({"kind":")") + c.stored + R"(","url":"","username":"","password":""})");
    exec("DELETE FROM playlists");
  }
}

TEST_F(PlaylistStoreTest, PlaylistsListOldestFirstWithTheirUsername) {
  exec(
      "INSERT INTO playlists (id, name, kind, username, created_at) VALUES"
      " (1, 'newer', 'xtream', 'bob', 200), (2, 'older', 'm3u_url', NULL, 100)");
  auto listed = db_list_playlists(db());
  ASSERT_OK(listed);
  EXPECT_EQ(playlist_summaries_response(*listed),
            R"([{"id":2,"name":"older","kind":"m3u_url","channel_count":0,"username":null},)"
            R"({"id":1,"name":"newer","kind":"xtream","channel_count":0,"username":"bob"}])");
}

TEST_F(PlaylistStoreTest, UnknownIdsReadNoRowsAndChangeNothing) {
  auto source = db_get_playlist_source(db(), vault_, 7);
  ASSERT_FALSE(source.ok());
  EXPECT_EQ(source.error(), kNoRowsError);
  auto credentials = db_get_xtream_credentials(db(), vault_, 7);
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error(), kNoRowsError);
  EXPECT_TRUE(db_rename_playlist(db(), 7, "x").ok());
  EXPECT_TRUE(db_delete_playlist(db(), vault_, 7).ok());
}

TEST_F(PlaylistStoreTest, RenameAndXtreamCredentials) {
  int64_t id = add_playlist("old", PlaylistKind::Xtream, "user", "pw");
  ASSERT_OK(db_rename_playlist(db(), id, "new"));
  auto listed = db_list_playlists(db());
  ASSERT_OK(listed);
  EXPECT_EQ((*listed)[0].name, "new");
  auto credentials = db_get_xtream_credentials(db(), vault_, id);
  ASSERT_OK(credentials);
  EXPECT_EQ(credentials->url, "http://host/list");
  EXPECT_EQ(credentials->username, "user");
  EXPECT_EQ(credentials->password, "pw");
}

TEST_F(PlaylistStoreTest, SettingsReadBackTheLatestValue) {
  auto missing = db_get_setting(db(), "proxy");
  ASSERT_OK(missing);
  EXPECT_EQ(*missing, std::nullopt);
  ASSERT_OK(db_set_setting(db(), "proxy", "{\"a\":1}"));
  ASSERT_OK(db_set_setting(db(), "proxy", "{\"a\":2}"));
  EXPECT_EQ(*db_get_setting(db(), "proxy"), "{\"a\":2}");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings"), 1);
}

int count_commits(void* counter) {
  ++*static_cast<int*>(counter);
  return 0;
}

TEST_F(PlaylistStoreTest, ReplacementIsOneTransactionAndReplacesEverything) {
  int64_t id = add_playlist("p");
  ASSERT_OK(db_replace_playlist_contents(db(), id, {live("Viejo Canal", "old")},
                                         {series(1, "Vieja Serie")}));
  std::vector<ChannelIn> channels;
  for (int i = 0; i < 50; ++i) channels.push_back(live("Nuevo " + std::to_string(i), "n"));
  int commits = 0;
  sqlite3_commit_hook(db().raw(), count_commits, &commits);
  ASSERT_OK(db_replace_playlist_contents(db(), id, channels, {series(2, "Nueva Serie")}));
  sqlite3_commit_hook(db().raw(), nullptr, nullptr);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels"), 50);
  auto found = db_list_channels(db(), id, std::nullopt, "Viejo", "live", std::nullopt, 0);
  ASSERT_OK(found);
  EXPECT_TRUE(found->empty());
  auto series_found = db_list_series(db(), id, std::nullopt, "Nueva", std::nullopt, 0);
  ASSERT_OK(series_found);
  EXPECT_EQ(series_found->size(), 1u);
}

TEST_F(PlaylistStoreTest, FailedReplacementKeepsTheOldRowsAndTheirSearchEntries) {
  int64_t id = add_playlist("p");
  ASSERT_OK(db_replace_playlist_contents(db(), id, {live("Canal Antiguo", "a1")},
                                         {series(1, "Serie Antigua")}));
  exec(
      "CREATE TEMP TRIGGER refuse_marker BEFORE INSERT ON main.series "
      "WHEN new.name = 'MARKER' BEGIN SELECT RAISE(ABORT, 'marker refused'); END;");
  std::vector<ChannelIn> channels = {live("Canal Nuevo", "n1"), live("Otro Nuevo", "n2")};
  Status status =
      db_replace_playlist_contents(db(), id, channels, {series(2, "ok"), series(3, "MARKER")});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "marker refused");
  EXPECT_TRUE(db().is_autocommit());

  auto old_channels = db_list_channels(db(), id, std::nullopt, "Antiguo", "live", std::nullopt, 0);
  ASSERT_OK(old_channels);
  ASSERT_EQ(old_channels->size(), 1u);
  EXPECT_EQ((*old_channels)[0].url, "a1");
  auto new_channels = db_list_channels(db(), id, std::nullopt, "Nuevo", "live", std::nullopt, 0);
  ASSERT_OK(new_channels);
  EXPECT_TRUE(new_channels->empty());
  auto old_series = db_list_series(db(), id, std::nullopt, "Antigua", std::nullopt, 0);
  ASSERT_OK(old_series);
  EXPECT_EQ(old_series->size(), 1u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM series"), 1);
  exec(
      "INSERT INTO channels_fts(channels_fts, rank) VALUES('integrity-check', 1);"
      "INSERT INTO series_fts(series_fts, rank) VALUES('integrity-check', 1);");

  // The connection is usable afterwards: the next replacement goes through.
  exec("DROP TRIGGER refuse_marker");
  ASSERT_OK(db_replace_playlist_contents(db(), id, channels, {series(3, "MARKER")}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels"), 2);
}

// Rows are stored in multi-row statements; a catalogue spanning several of them and a tail
// must keep the list order in its ids and fail as a whole.
TEST_F(PlaylistStoreTest, LargeReplacementKeepsListOrderAndFailsAsAWhole) {
  int64_t id = add_playlist("p");
  std::vector<ChannelIn> channels;
  for (int i = 0; i < 2 * 256 + 3; ++i)
    channels.push_back(i % 2 ? movie("Pelicula " + std::to_string(i), "u" + std::to_string(i))
                             : live("Canal " + std::to_string(i), "u" + std::to_string(i)));
  std::vector<SeriesIn> many_series;
  for (int i = 0; i < 300; ++i) many_series.push_back(series(i, "Serie " + std::to_string(i)));
  ASSERT_OK(db_replace_playlist_contents(db(), id, channels, many_series));

  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels"), 515);
  EXPECT_EQ(
      scalar("SELECT COUNT(*) FROM channels c1 JOIN channels c2 ON c2.id = c1.id + 1 "
             "WHERE CAST(substr(c2.url, 2) AS INTEGER) <> CAST(substr(c1.url, 2) AS INTEGER) + 1"),
      0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM series s1 JOIN series s2 ON s2.id = s1.id + 1 "
                   "WHERE s2.series_id <> s1.series_id + 1"),
            0);
  auto last = db_list_channels(db(), id, std::nullopt, "Pelicula 513", "movie", std::nullopt, 0);
  ASSERT_OK(last);
  ASSERT_EQ(last->size(), 1u);
  EXPECT_EQ((*last)[0].url, "u513");

  // A refusal in the second batch leaves the whole earlier catalogue in place.
  channels[300].name = "MARKER";
  exec(
      "CREATE TEMP TRIGGER refuse_marker BEFORE INSERT ON main.channels "
      "WHEN new.name = 'MARKER' BEGIN SELECT RAISE(ABORT, 'marker refused'); END;");
  std::vector<ChannelIn> renamed = channels;
  for (auto& channel : renamed) channel.url += "-new";
  Status status = db_replace_playlist_contents(db(), id, renamed, {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "marker refused");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels WHERE url LIKE '%-new'"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM series"), 300);
  exec("INSERT INTO channels_fts(channels_fts, rank) VALUES('integrity-check', 1);");
}

TEST_F(PlaylistStoreTest, ReplacementOfAnUnknownPlaylistFailsOnTheForeignKey) {
  Status status = db_replace_playlist_contents(db(), 999, {live("x", "u")}, {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "FOREIGN KEY constraint failed");
  EXPECT_TRUE(db().is_autocommit());
}

TEST_F(PlaylistStoreTest, InvalidUtf8FromAProviderStillGivesValidJsonThatMatchesBack) {
  int64_t id = add_playlist("p");
  ChannelIn bad = live("Canal \xFF Roto", "http://h/\xC3(stream", "Grupo \xE2\x82");
  ASSERT_OK(db_replace_playlist_contents(db(), id, {bad}, {series(5, "Serie \xC0\xAF")}));
  // Older builds wrote bytes as they came: those must come out repaired too.
  exec("INSERT INTO channels (playlist_id, name, url, content_type) VALUES (" + std::to_string(id) +
       ", CAST(X'4F6C64FE' AS TEXT), 'old-url', 'live')");

  auto channels = db_list_channels(db(), id, std::nullopt, std::nullopt, "live", std::nullopt, 0);
  ASSERT_OK(channels);
  std::string reply = channel_rows_response(*channels);
  ASSERT_TRUE(common::is_valid_utf8(reply));
  Json parsed = Json::parse(reply);  // throws on invalid JSON
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["name"], "Canal \xEF\xBF\xBD Roto");
  EXPECT_EQ(parsed[1]["name"], "Old\xEF\xBF\xBD");

  auto series_rows = db_list_series(db(), id, std::nullopt, std::nullopt, std::nullopt, 0);
  ASSERT_OK(series_rows);
  EXPECT_TRUE(Json::accept(series_rows_response(*series_rows)));
  auto categories = db_list_categories(db(), id, "live");
  ASSERT_OK(categories);
  EXPECT_TRUE(Json::accept(string_list_response(*categories)));

  // The page saves the URL it was shown; the favourite must find its channel again.
  std::string shown_url = parsed[0]["url"];
  ASSERT_OK(
      db_add_favorite(db(), FavoriteInput{id, "live", shown_url, "fav", std::nullopt, shown_url}));
  auto favorites = db_list_favorite_channels(db(), "live", id);
  ASSERT_OK(favorites);
  ASSERT_EQ(favorites->size(), 1u);
  EXPECT_EQ((*favorites)[0].id, (*channels)[0].id);
}

}  // namespace
}  // namespace lumora::store::testing

namespace lumora::store::testing {
namespace {

// The forms a save composes inside its own transaction: a failure at any step, or leaving
// without commit, keeps every row as it was.
TEST_F(PlaylistStoreTest, SaveStepsInOneTransactionLandTogetherOrNotAtAll) {
  int64_t kept = add_playlist("kept");
  ASSERT_OK(db_replace_playlist_contents(db(), kept, {live("Canal Viejo", "old")}, {}));
  exec(
      "CREATE TEMP TRIGGER refuse_marker BEFORE INSERT ON main.channels "
      "WHEN new.name = 'MARKER' BEGIN SELECT RAISE(ABORT, 'marker refused'); END;");
  {
    auto transaction = Transaction::begin(db());
    ASSERT_OK(transaction);
    auto id = db_insert_playlist_row(
        db(), NewPlaylist{"new", PlaylistKind::Xtream, "http://x", "u", "secret"});
    ASSERT_OK(id);
    const std::vector<ChannelIn> first = {live("ok", "a")}, second = {live("MARKER", "b")};
    const std::vector<SeriesIn> shows = {series(1, "s")};
    Status written = db_write_playlist_contents(db(), *id, {first, second}, shows);
    EXPECT_EQ(written.error(), "marker refused");
  }  // never committed
  {
    auto transaction = Transaction::begin(db());
    ASSERT_OK(transaction);
    ASSERT_OK(db_update_playlist_row(db(), kept, "renamed", "http://y", "u2", "p2"));
    const std::vector<ChannelIn> unconfirmed = {live("Sin confirmar", "c")};
    ASSERT_OK(db_write_playlist_contents(db(), kept, {unconfirmed}, {}));
  }
  EXPECT_TRUE(db().is_autocommit());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM playlists"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM series"), 0);
  auto source = db_get_playlist_source(db(), vault_, kept);
  ASSERT_OK(source);
  EXPECT_EQ(*source, (PlaylistSource{"m3u_url", "http://host/list", "", ""}));
  auto old = db_list_channels(db(), kept, std::nullopt, "Viejo", "live", std::nullopt, 0);
  ASSERT_OK(old);
  EXPECT_EQ(old->size(), 1u);
  EXPECT_EQ(backend_->stored(playlist_vault_entry(kept + 1)), std::nullopt);

  // Committed: row, content and (afterwards) the vault.
  exec("DROP TRIGGER refuse_marker");
  auto transaction = Transaction::begin(db());
  ASSERT_OK(transaction);
  ASSERT_OK(db_update_playlist_row(db(), kept, "renamed", "http://y", "u2", "p2"));
  const std::vector<ChannelIn> live_part = {live("Nuevo", "n")}, movie_part = {movie("Cine", "m")};
  const std::vector<SeriesIn> shows = {series(2, "S")};
  ASSERT_OK(db_write_playlist_contents(db(), kept, {live_part, movie_part}, shows));
  ASSERT_OK(transaction->commit());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM playlists WHERE password = 'p2'"), 1);
  ASSERT_OK(db_store_playlist_password(db(), vault_, kept, "p2"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM playlists WHERE password IS NULL"), 1);
  EXPECT_EQ(vault_.read_vault_entry(playlist_vault_entry(kept)), "p2");
  ASSERT_OK(db_store_playlist_password(db(), vault_, kept, std::nullopt));
  EXPECT_EQ(vault_.read_vault_entry(playlist_vault_entry(kept)), std::nullopt);
  // The lists in their order, one after the other.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels WHERE id = (SELECT MAX(id) FROM channels) AND "
                   "content_type = 'movie'"),
            1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels"), 2);
}

TEST_F(PlaylistStoreTest, StampIsCreationTimeAndResolvedSource) {
  int64_t id = add_playlist("p", PlaylistKind::Xtream, "user", "pw");
  ASSERT_OK(db_move_password_to_vault(db(), vault_, id, "pw"));
  exec("UPDATE playlists SET created_at = 1700000000");
  auto stamp = db_get_playlist_stamp(db(), vault_, id);
  ASSERT_OK(stamp);
  EXPECT_EQ(*stamp, (PlaylistStamp{1700000000, {"xtream", "http://host/list", "user", "pw"}}));
  // A new vault secret is a new source.
  vault_.write_vault_entry(playlist_vault_entry(id), "other");
  auto changed = db_get_playlist_stamp(db(), vault_, id);
  ASSERT_OK(changed);
  EXPECT_NE(*changed, *stamp);
  auto missing = db_get_playlist_stamp(db(), vault_, id + 1);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), kNoRowsError);
}

}  // namespace
}  // namespace lumora::store::testing
