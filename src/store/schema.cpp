// Schema steps 1 to 3 of iptv.db, the version table that picks them at start, and the indexes
// later builds add to a file of the same version.
#include "store/schema.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

namespace lumora::store {
namespace {

// Step 1: the tables and their first indexes. Every statement may run again on a file that
// already has it.
constexpr std::string_view kSchemaV1 = R"sql(
CREATE TABLE IF NOT EXISTS playlists (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  url TEXT,
  username TEXT,
  password TEXT,
  created_at INTEGER NOT NULL DEFAULT (strftime('%s','now'))
);
CREATE TABLE IF NOT EXISTS channels (
  id INTEGER PRIMARY KEY,
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  url TEXT NOT NULL,
  logo TEXT,
  group_title TEXT,
  tvg_id TEXT,
  content_type TEXT NOT NULL DEFAULT 'live'
);
CREATE INDEX IF NOT EXISTS idx_channels_playlist ON channels(playlist_id);
CREATE INDEX IF NOT EXISTS idx_channels_group ON channels(group_title);
CREATE TABLE IF NOT EXISTS series (
  id INTEGER PRIMARY KEY,
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  series_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  cover TEXT,
  group_title TEXT
);
CREATE INDEX IF NOT EXISTS idx_series_playlist ON series(playlist_id);
CREATE TABLE IF NOT EXISTS favorites (
  id INTEGER PRIMARY KEY,
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  ref TEXT NOT NULL,
  name TEXT NOT NULL,
  logo TEXT,
  url TEXT,
  group_title TEXT,
  series_id INTEGER,
  cover TEXT,
  created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')),
  UNIQUE(playlist_id, content_type, ref)
);
CREATE INDEX IF NOT EXISTS idx_favorites_pl ON favorites(playlist_id);
CREATE TABLE IF NOT EXISTS history (
  id INTEGER PRIMARY KEY,
  playlist_id INTEGER NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  ref TEXT NOT NULL,
  name TEXT NOT NULL,
  logo TEXT,
  url TEXT,
  group_title TEXT,
  series_id INTEGER,
  cover TEXT,
  watched_at INTEGER NOT NULL DEFAULT (strftime('%s','now')),
  UNIQUE(playlist_id, content_type, ref)
);
CREATE INDEX IF NOT EXISTS idx_history_watched ON history(watched_at);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
)sql";

// Files written before movies existed have no content_type column; on every other file this
// fails and changes nothing.
constexpr std::string_view kAddContentType =
    "ALTER TABLE channels ADD COLUMN content_type TEXT NOT NULL DEFAULT 'live'";
constexpr std::string_view kTypeIndex =
    "CREATE INDEX IF NOT EXISTS idx_channels_type ON channels(content_type);";

// Step 2: trigram search over external content, the triggers that keep it in step, and the
// indexes the paged lists sort by.
constexpr std::string_view kSearchV2 = R"sql(
CREATE VIRTUAL TABLE IF NOT EXISTS channels_fts USING fts5(
  name, content='channels', content_rowid='id', tokenize='trigram'
);
CREATE TRIGGER IF NOT EXISTS channels_fts_ai AFTER INSERT ON channels BEGIN
  INSERT INTO channels_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE TRIGGER IF NOT EXISTS channels_fts_ad AFTER DELETE ON channels BEGIN
  INSERT INTO channels_fts(channels_fts, rowid, name) VALUES('delete', old.id, old.name);
END;
CREATE TRIGGER IF NOT EXISTS channels_fts_au AFTER UPDATE ON channels BEGIN
  INSERT INTO channels_fts(channels_fts, rowid, name) VALUES('delete', old.id, old.name);
  INSERT INTO channels_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE VIRTUAL TABLE IF NOT EXISTS series_fts USING fts5(
  name, content='series', content_rowid='id', tokenize='trigram'
);
CREATE TRIGGER IF NOT EXISTS series_fts_ai AFTER INSERT ON series BEGIN
  INSERT INTO series_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE TRIGGER IF NOT EXISTS series_fts_ad AFTER DELETE ON series BEGIN
  INSERT INTO series_fts(series_fts, rowid, name) VALUES('delete', old.id, old.name);
END;
CREATE TRIGGER IF NOT EXISTS series_fts_au AFTER UPDATE ON series BEGIN
  INSERT INTO series_fts(series_fts, rowid, name) VALUES('delete', old.id, old.name);
  INSERT INTO series_fts(rowid, name) VALUES (new.id, new.name);
END;
CREATE INDEX IF NOT EXISTS idx_series_sort ON series(playlist_id, name COLLATE NOCASE);
)sql";

// The index a channel list's page is read from, in its order and with every column it shows:
// one run of index pages instead of a lookup in the table for each of its rows.
constexpr std::string_view kPageIndexName = "idx_channels_sort";
constexpr std::string_view kPageIndex =
    "CREATE INDEX IF NOT EXISTS idx_channels_sort ON channels(playlist_id, content_type, "
    "name COLLATE NOCASE, id, url, logo, group_title, tvg_id);";
// The list's order alone, a fifth of the page index's pages: a deep page skips its offset
// here and then seeks the page index to the row it reached.
constexpr std::string_view kSkipIndex =
    "CREATE INDEX IF NOT EXISTS idx_channels_order ON channels(playlist_id, content_type, "
    "name COLLATE NOCASE);";

// Step 3: the category lists read the group titles of one type (and playlist) from this index
// alone; through the sort index they read every row of the table.
constexpr std::string_view kCategoriesV3 =
    "CREATE INDEX IF NOT EXISTS idx_channels_category ON channels(content_type, playlist_id, "
    "group_title);";

// The favourite and history lists find each saved entry's catalogue row here: the lowest id of
// an address (or series id) in its playlist is the first entry of its run, one seek instead of
// a walk through the playlist.
constexpr std::string_view kSavedLookupIndexes =
    "CREATE INDEX IF NOT EXISTS idx_channels_url ON channels(playlist_id, url);"
    "CREATE INDEX IF NOT EXISTS idx_series_key ON series(playlist_id, series_id);";

constexpr std::string_view kRebuildSearch =
    "INSERT INTO channels_fts(channels_fts) VALUES('rebuild');"
    "INSERT INTO series_fts(series_fts) VALUES('rebuild');";

}  // namespace

Status db_create_schema_v1(Database& db) {
  LUMORA_TRY(db.execute_batch(kSchemaV1));
  (void)db.execute_batch(kAddContentType);
  LUMORA_TRY(db.execute_batch(kTypeIndex));
  return set_schema_version(db, 1);
}

Status db_migrate_v2_fts(Database& db) {
  LUMORA_TRY(db.execute_batch(kSearchV2));
  LUMORA_TRY(db.execute_batch(kPageIndex));
  LUMORA_TRY(db.execute_batch(kSkipIndex));
  LUMORA_TRY(db.execute_batch(kRebuildSearch));
  return set_schema_version(db, 2);
}

Status db_migrate_v3_categories(Database& db) {
  LUMORA_TRY(db.execute_batch(kCategoriesV3));
  return set_schema_version(db, 3);
}

Status db_complete_page_indexes(Database& db) {
  // The index's text as the file holds it; none when the index is missing.
  auto stored = [&db]() -> Result<std::optional<std::string>> {
    auto stmt = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1");
    if (!stmt) return std::move(stmt).take_error();
    LUMORA_TRY(stmt->bind(1, kPageIndexName));
    auto has_row = stmt->step();
    if (!has_row) return std::move(has_row).take_error();
    if (!*has_row) return std::optional<std::string>();
    return stmt->column_opt_text(0);
  }();
  if (!stored) return std::move(stored).take_error();
  if (!*stored || (*stored)->find("tvg_id") == std::string::npos) {
    LUMORA_TRY(db.execute_batch("BEGIN"));
    Status rebuilt = db.execute_batch(
        fmt::format("DROP INDEX IF EXISTS {};{}COMMIT;", kPageIndexName, kPageIndex));
    if (!rebuilt && !db.is_autocommit()) (void)db.execute_batch("ROLLBACK");
    LUMORA_TRY(rebuilt);
  }
  return db.execute_batch(kSkipIndex);
}

Status db_complete_lookup_indexes(Database& db) {
  return db.execute_batch(kSavedLookupIndexes);
}

Status set_schema_version(Database& db, int64_t version) {
  return db.execute_batch(fmt::format("PRAGMA user_version = {}", version));
}

Result<int64_t> read_schema_version(Database& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  if (!stmt) return std::move(stmt).take_error();
  return query_one(*stmt, [](Statement& row) { return row.column_int(0); });
}

Status db_migrate_schema(Database& db) {
  auto version = read_schema_version(db);
  if (!version) return std::move(version).take_error();
  if (*version > kSchemaVersion) {
    return Err(
        fmt::format("la base de datos fue creada por una versión más reciente (esquema {} > {})",
                    *version, kSchemaVersion));
  }
  if (*version < 1) LUMORA_TRY(db_create_schema_v1(db));
  if (*version < 2) LUMORA_TRY(db_migrate_v2_fts(db));
  if (*version < 3) LUMORA_TRY(db_migrate_v3_categories(db));
  LUMORA_TRY(db_complete_page_indexes(db));
  return db_complete_lookup_indexes(db);
}

}  // namespace lumora::store
