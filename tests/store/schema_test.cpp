// Schema steps on new, old and current files; cascades and the search triggers.
#include <sys/stat.h>

#include "store/favorites_common.hpp"
#include "store_fixture.hpp"

namespace lumora::store::testing {
namespace {

class SchemaTest : public StoreTest {
 protected:
  std::vector<std::string> names_of(const std::string& type) {
    auto stmt = db().prepare(
        "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' "
        "AND name NOT LIKE '%fts_%' ORDER BY name");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind(1, std::string_view(type)).ok());
    auto rows = collect_rows(*stmt, next_string_row);
    EXPECT_TRUE(rows.ok()) << rows.error();
    return rows.ok() ? *rows : std::vector<std::string>{};
  }
  std::vector<std::string> schema_snapshot() {
    auto stmt = db().prepare(
        "SELECT type || ' ' || name || ' ' || coalesce(sql, '') "
        "FROM sqlite_master ORDER BY type, name");
    EXPECT_TRUE(stmt.ok());
    auto rows = collect_rows(*stmt, next_string_row);
    return rows.ok() ? *rows : std::vector<std::string>{};
  }
  // The steps of sql's query plan, each its detail text.
  std::vector<std::string> plan_of(const std::string& sql) {
    auto plan = db().prepare("EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(plan.ok()) << plan.error();
    if (!plan) return {};
    auto steps =
        collect_rows<std::string>(*plan, [](Statement& row) -> Result<std::optional<std::string>> {
          auto has_row = row.step();
          if (!has_row) return std::move(has_row).take_error();
          if (!*has_row) return std::optional<std::string>();
          auto detail = row.column_text(3);
          if (!detail) return std::move(detail).take_error();
          return std::optional<std::string>(*detail);
        });
    EXPECT_TRUE(steps.ok()) << steps.error();
    return steps.ok() ? *steps : std::vector<std::string>{};
  }
  int64_t fts_hits(const std::string& table, const std::string& phrase) {
    return scalar("SELECT COUNT(*) FROM " + table + " WHERE " + table + " MATCH '\"" + phrase +
                  "\"'");
  }
};

TEST_F(SchemaTest, NewFileEndsAtVersionThreeWithEveryObjectAndNoRows) {
  EXPECT_EQ(*read_schema_version(db()), 3);
  using Names = std::vector<std::string>;
  EXPECT_EQ(names_of("table"), (Names{"channels", "channels_fts", "favorites", "history",
                                      "playlists", "series", "series_fts", "settings"}));
  EXPECT_EQ(names_of("index"),
            (Names{"idx_channels_category", "idx_channels_group", "idx_channels_order",
                   "idx_channels_playlist", "idx_channels_sort", "idx_channels_type",
                   "idx_channels_url", "idx_favorites_pl", "idx_history_watched", "idx_series_key",
                   "idx_series_playlist", "idx_series_sort"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name IN ("
                   "'channels_fts_ai','channels_fts_ad','channels_fts_au',"
                   "'series_fts_ai','series_fts_ad','series_fts_au')"),
            6);
  for (const char* table : {"playlists", "channels", "series", "favorites", "history", "settings"})
    EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
}

TEST_F(SchemaTest, VersionTablePicksTheSteps) {
  // Each version as set-up finds it: what migrating leaves behind.
  struct Case {
    int64_t found;
    bool ok;
    int64_t version_after;
    std::string error;
  } cases[] = {
      {0, true, 3, ""},
      {1, true, 3, ""},
      {2, true, 3, ""},
      {3, true, 3, ""},
      {4, false, 4, "la base de datos fue creada por una versión más reciente (esquema 4 > 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    ASSERT_OK(set_schema_version(db(), c.found));
    auto before = schema_snapshot();
    Status migrated = db_migrate_schema(db());
    EXPECT_EQ(migrated.ok(), c.ok);
    if (!migrated.ok()) {
      EXPECT_EQ(migrated.error(), c.error);
    }
    EXPECT_EQ(*read_schema_version(db()), c.version_after);
    // Every step is repeatable and leaves the objects as they were.
    EXPECT_EQ(schema_snapshot(), before);
  }
}

// A file whose page indexes earlier builds wrote (or lost) gets the one that covers the list's
// columns and the order index deep pages skip on, keeps its rows and version, and reads its
// pages from the index alone.
TEST_F(SchemaTest, AnEarlierPageIndexIsBuiltAgainCoveringTheList) {
  exec(
      "INSERT INTO playlists (id, name, kind) VALUES (1, 'old', 'm3u_url');"
      "INSERT INTO channels (playlist_id, name, url) VALUES (1, 'noticias', 'u1'), "
      "(1, 'Deportes', 'u2'), (1, 'Noticias', 'u3');");
  const std::vector<std::string> current = schema_snapshot();
  const char* earlier[] = {
      "DROP INDEX IF EXISTS idx_channels_order; DROP INDEX idx_channels_sort; CREATE INDEX "
      "idx_channels_sort ON channels(playlist_id, content_type, name COLLATE NOCASE);",
      "DROP INDEX idx_channels_sort;",
      "DROP INDEX IF EXISTS idx_channels_order;",  // as the build before it wrote the file
  };
  for (const char* setup : earlier) {
    SCOPED_TRACE(setup);
    exec(setup);
    ASSERT_OK(db_migrate_schema(db()));
    EXPECT_EQ(*read_schema_version(db()), 3);
    EXPECT_EQ(schema_snapshot(), current);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_channels_order'"), 1);
    auto steps = plan_of(
        "SELECT id, playlist_id, name, url, logo, group_title, tvg_id, "
        "content_type FROM channels WHERE content_type = 'live' AND playlist_id = 1 "
        "ORDER BY name COLLATE NOCASE, id LIMIT 200");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_NE(steps[0].find("COVERING INDEX idx_channels_sort"), std::string::npos) << steps[0];
    auto listed = db_list_channels(db(), 1, std::nullopt, std::nullopt, "live", std::nullopt, 0);
    ASSERT_OK(listed);
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].url, "u2");
    EXPECT_EQ((*listed)[1].url, "u1");  // equal names in their list order
    EXPECT_EQ((*listed)[2].url, "u3");
  }
}

// A file written at this version by a build without the indexes the favourite and history lists
// find a saved entry's catalogue row by: it gains them, keeps its rows and version, and each
// list's lookup is one seek of them instead of a walk through the playlist.
TEST_F(SchemaTest, AFileWithoutTheSavedItemLookupsGainsThem) {
  exec(
      "INSERT INTO playlists (id, name, kind) VALUES (1, 'old', 'm3u_url');"
      "INSERT INTO channels (playlist_id, name, url) VALUES (1, 'a', 'u1'), (1, 'b', 'u1');"
      "INSERT INTO series (playlist_id, series_id, name) VALUES (1, 7, 's');");
  const std::vector<std::string> current = schema_snapshot();
  exec("DROP INDEX idx_channels_url; DROP INDEX idx_series_key;");
  ASSERT_OK(db_migrate_schema(db()));
  EXPECT_EQ(*read_schema_version(db()), 3);
  EXPECT_EQ(schema_snapshot(), current);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels"), 2);

  struct Case {
    std::string sql, index;
  } cases[] = {
      {"SELECT c.id FROM favorites f " + catalogue_channel_join("f") +
           "WHERE f.content_type = 'live' AND f.playlist_id = 1",
       "COVERING INDEX idx_channels_url (playlist_id=? AND url=?)"},
      {"SELECT s.id FROM history h " + catalogue_series_join("h") +
           "WHERE h.content_type = 'series'",
       "COVERING INDEX idx_series_key (playlist_id=? AND series_id=?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string steps;
    for (const auto& step : plan_of(c.sql)) steps += step + "; ";
    EXPECT_NE(steps.find(c.index), std::string::npos) << steps;
  }
}

TEST_F(SchemaTest, VersionOneFileKeepsItsRowsAndIsSearchableRightAfterStepTwo) {
  db_.reset();
  std::filesystem::remove(db_path_);
  db_.emplace(open_raw(db_path_));
  ASSERT_OK(db_create_schema_v1(db()));
  exec(
      "INSERT INTO playlists (id, name, kind) VALUES (1, 'old', 'm3u_url');"
      "INSERT INTO channels (playlist_id, name, url) VALUES (1, 'Deportes Uno', 'u1');"
      "INSERT INTO channels (playlist_id, name, url) VALUES (1, 'Noticias', 'u2');"
      "INSERT INTO series (playlist_id, series_id, name) VALUES (1, 7, 'Los Serrano');");
  EXPECT_EQ(*read_schema_version(db()), 1);
  db_.reset();

  db_.emplace(open_raw(db_path_));
  ASSERT_OK(db_migrate_schema(db()));
  EXPECT_EQ(*read_schema_version(db()), 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels"), 2);
  auto found = db_list_channels(db(), 1, std::nullopt, "por", "live", std::nullopt, 0);
  ASSERT_OK(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].name, "Deportes Uno");
  auto series = db_list_series(db(), 1, std::nullopt, "err", std::nullopt, 0);
  ASSERT_OK(series);
  ASSERT_EQ(series->size(), 1u);
  EXPECT_EQ((*series)[0].name, "Los Serrano");
}

TEST_F(SchemaTest, VersionZeroFileWithoutContentTypeGainsTheColumn) {
  db_.reset();
  std::filesystem::remove(db_path_);
  db_.emplace(open_raw(db_path_));
  // The catalogue as the first builds wrote it: no content types yet.
  exec(
      "CREATE TABLE playlists (id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL,"
      " url TEXT, username TEXT, password TEXT,"
      " created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
      "CREATE TABLE channels (id INTEGER PRIMARY KEY,"
      " playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,"
      " name TEXT NOT NULL, url TEXT NOT NULL, logo TEXT, group_title TEXT, tvg_id TEXT);"
      "INSERT INTO playlists (id, name, kind) VALUES (1, 'old', 'm3u_url');"
      "INSERT INTO channels (playlist_id, name, url) VALUES (1, 'Canal Uno', 'u1');"
      "INSERT INTO channels (playlist_id, name, url) VALUES (1, 'Canal Dos', 'u2');");
  ASSERT_OK(db_migrate_schema(db()));
  EXPECT_EQ(*read_schema_version(db()), 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM channels WHERE content_type = 'live'"), 2);
  auto listed = db_list_channels(db(), 1, std::nullopt, "canal", "live", std::nullopt, 0);
  ASSERT_OK(listed);
  EXPECT_EQ(listed->size(), 2u);
}

TEST_F(SchemaTest, DeletingAPlaylistCascadesToItsRowsAndSearchEntriesOnly) {
  int64_t gone = add_playlist("gone");
  int64_t kept = add_playlist("kept");
  ASSERT_OK(db_replace_playlist_contents(db(), gone, {live("Zeta Gone", "g1")},
                                         {series(1, "Zeta Series")}));
  ASSERT_OK(db_replace_playlist_contents(db(), kept, {live("Zeta Kept", "k1")},
                                         {series(1, "Zeta Kept Series")}));
  FavoriteInput fav{gone, "live", "g1", "Zeta Gone", std::nullopt, "g1"};
  ASSERT_OK(db_add_favorite(db(), fav));
  ASSERT_OK(db_add_history(db(), fav));
  fav.playlist_id = kept;
  ASSERT_OK(db_add_favorite(db(), fav));

  ASSERT_OK(db_delete_playlist(db(), vault_, gone));

  for (const char* table : {"channels", "series", "favorites", "history"}) {
    EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + table +
                     " WHERE playlist_id = " + std::to_string(gone)),
              0)
        << table;
  }
  EXPECT_EQ(fts_hits("channels_fts", "Zeta Gone"), 0);
  EXPECT_EQ(fts_hits("series_fts", "Zeta Series"), 0);
  EXPECT_EQ(fts_hits("channels_fts", "Zeta Kept"), 1);
  EXPECT_EQ(fts_hits("series_fts", "Zeta Kept Series"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM favorites"), 1);
  // The external-content index still agrees with its table.
  exec(
      "INSERT INTO channels_fts(channels_fts, rank) VALUES('integrity-check', 1);"
      "INSERT INTO series_fts(series_fts, rank) VALUES('integrity-check', 1);");
}

TEST_F(SchemaTest, NameUpdatesReachTheSearchTables) {
  int64_t id = add_playlist("p");
  ASSERT_OK(db_replace_playlist_contents(db(), id, {live("Antiguo Nombre", "u")},
                                         {series(3, "Antigua Serie")}));
  exec(
      "UPDATE channels SET name = 'Nuevo Canal';"
      "UPDATE series SET name = 'Nueva Serie';");
  struct Case {
    const char* table;
    const char* phrase;
    int64_t hits;
  } cases[] = {
      {"channels_fts", "Nuevo Canal", 1},
      {"channels_fts", "Antiguo", 0},
      {"series_fts", "Nueva Serie", 1},
      {"series_fts", "Antigua", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_hits(c.table, c.phrase), c.hits) << c.phrase;
}

TEST_F(SchemaTest, DatabaseFilesAreOwnerOnly) {
  int64_t id = add_playlist("p", PlaylistKind::Xtream, "user", "secret-in-column");
  ASSERT_OK(db_replace_playlist_contents(db(), id, {live("x", "u")}, {}));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat info {};
    std::string path = db_path_.string() + suffix;
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
}

}  // namespace
}  // namespace lumora::store::testing
