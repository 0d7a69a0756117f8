// Viewing history: a viewing updates its item's row in place; the lists read the latest first.
#include "store/favorites_common.hpp"
#include "store/text.hpp"

namespace lumora::store {

// Keeps one history row per item and lists the rows with the most recent viewing first. An item
// passes check_listable before anything is written, then the insert either adds a row or, when the
// playlist, content type and ref already exist, refreshes that row and its watched_at. Watching
// the same movie twice therefore leaves one entry that moves to the front. The two list functions
// build their SQL around an optional playlist filter, join the catalogue for a current row id, and
// hand the statement to the row readers that collect_rows steps through.
Status db_add_history(Database& db, const FavoriteInput& item) {
  LUMORA_TRY(check_listable(item));
  auto stmt = db.prepare(
      "INSERT INTO history "
      "(playlist_id, content_type, ref, name, logo, url, group_title, series_id, cover) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
      "ON CONFLICT(playlist_id, content_type, ref) DO UPDATE SET "
      "watched_at = strftime('%s','now'), name = excluded.name, logo = excluded.logo, "
      "url = excluded.url, group_title = excluded.group_title, series_id = excluded.series_id, "
      "cover = excluded.cover");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(bind_favorite_input(*stmt, item));
  return stmt->run();
}

Status db_clear_history(Database& db) {
  auto stmt = db.prepare("DELETE FROM history");
  if (!stmt) return std::move(stmt).take_error();
  return stmt->run();
}

Result<std::vector<ChannelRow>> db_list_history_channels(Database& db,
                                                         std::string_view content_type,
                                                         OptInt playlist_id, int64_t limit) {
  // An entry with no catalogue row gets its own history id negated: history row 12 lists as -12,
  // so it cannot be mistaken for a positive catalogue id.
  std::string sql =
      "SELECT COALESCE(c.id, -h.id), h.playlist_id, h.name, h.url, h.logo, h.group_title, "
      "c.tvg_id, h.content_type FROM history h ";
  sql += catalogue_channel_join("h");
  sql += "WHERE h.content_type = ?1";
  // The limit stays ?3 even without this filter; ?2 is then absent from the SQL and is not bound.
  if (playlist_id) sql += " AND h.playlist_id = ?2";
  sql += " ORDER BY h.watched_at DESC LIMIT ?3";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(bind_text(*stmt, 1, content_type));
  if (playlist_id) LUMORA_TRY(stmt->bind(2, *playlist_id));
  LUMORA_TRY(stmt->bind(3, limit));
  return collect_rows(*stmt, next_channel_row);
}

Result<std::vector<SeriesRow>> db_list_history_series(Database& db, OptInt playlist_id,
                                                      int64_t limit) {
  std::string sql =
      "SELECT COALESCE(s.id, -h.id), h.playlist_id, h.series_id, h.name, h.cover, h.group_title "
      "FROM history h ";
  sql += catalogue_series_join("h");
  // The type is fixed here, so the numbering starts with the playlist at ?1 and the limit is ?2 in
  // both forms of the query.
  sql += "WHERE h.content_type = 'series'";
  if (playlist_id) sql += " AND h.playlist_id = ?1";
  sql += " ORDER BY h.watched_at DESC LIMIT ?2";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  if (playlist_id) LUMORA_TRY(stmt->bind(1, *playlist_id));
  LUMORA_TRY(stmt->bind(2, limit));
  return collect_rows(*stmt, next_series_row);
}

}  // namespace lumora::store
