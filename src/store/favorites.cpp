// Favourites: add, remove, their keys, and the channel and series lists that find each saved
// item's current catalogue row again.
#include "store/favorites.hpp"

#include <fmt/format.h>

#include "store/favorites_common.hpp"
#include "store/text.hpp"

namespace lumora::store {

// Tests only that the field is present: an empty url passes, and fields the type does not need are
// neither rejected nor cleared.
Status check_listable(const FavoriteInput& item) {
  if (item.content_type == "series") {
    if (!item.series_id) return Err("a series entry needs its series_id");
  } else if (!item.url) {
    return Err(fmt::format("a {} entry needs its url", item.content_type));
  }
  return Ok();
}

// The statement must number its parameters ?1 to ?9 in this order, as the INSERT in
// db_add_favorite does.
Status bind_favorite_input(Statement& stmt, const FavoriteInput& item) {
  LUMORA_TRY(stmt.bind(1, item.playlist_id));
  LUMORA_TRY(bind_text(stmt, 2, item.content_type));
  LUMORA_TRY(bind_text(stmt, 3, item.ref));
  LUMORA_TRY(bind_text(stmt, 4, item.name));
  LUMORA_TRY(bind_text(stmt, 5, opt_view(item.logo)));
  LUMORA_TRY(bind_text(stmt, 6, opt_view(item.url)));
  LUMORA_TRY(bind_text(stmt, 7, opt_view(item.group_title)));
  LUMORA_TRY(stmt.bind(8, item.series_id));
  LUMORA_TRY(bind_text(stmt, 9, opt_view(item.cover)));
  return Ok();
}

// The subquery picks one catalogue row, so a url listed under ids 12 and 40 joins only 12 and the
// saved entry appears once. LEFT keeps an entry whose url is gone, with the columns of c NULL.
// saved is pasted into the SQL as a table alias, so pass fixed words, not data.
std::string catalogue_channel_join(std::string_view saved) {
  return fmt::format(
      "LEFT JOIN channels c ON c.id = (SELECT min(m.id) FROM channels m "
      "WHERE m.playlist_id = {0}.playlist_id AND m.url = {0}.url) ",
      saved);
}

std::string catalogue_series_join(std::string_view saved) {
  return fmt::format(
      "LEFT JOIN series s ON s.id = (SELECT min(m.id) FROM series m "
      "WHERE m.playlist_id = {0}.playlist_id AND m.series_id = {0}.series_id) ",
      saved);
}

// The check runs before anything is written. REPLACE deletes the row with the same key and inserts
// a new one, so columns not named here, created_at among them, start again from their defaults.
Status db_add_favorite(Database& db, const FavoriteInput& item) {
  LUMORA_TRY(check_listable(item));
  auto stmt = db.prepare(
      "INSERT OR REPLACE INTO favorites "
      "(playlist_id, content_type, ref, name, logo, url, group_title, series_id, cover) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(bind_favorite_input(*stmt, item));
  return stmt->run();
}

// Removing an entry that is not there also returns Ok, since a DELETE matching no row is no error
// to SQLite.
Status db_remove_favorite(Database& db, int64_t playlist_id, std::string_view content_type,
                          std::string_view ref) {
  auto stmt =
      db.prepare("DELETE FROM favorites WHERE playlist_id = ?1 AND content_type = ?2 AND ref = ?3");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, playlist_id));
  LUMORA_TRY(bind_text(*stmt, 2, content_type));
  LUMORA_TRY(bind_text(*stmt, 3, ref));
  return stmt->run();
}

Result<std::vector<std::string>> db_favorite_keys(Database& db, OptInt playlist_id) {
  auto stmt = db.prepare(playlist_id ? "SELECT content_type || ':' || ref FROM favorites "
                                       "WHERE playlist_id = ?1"
                                     : "SELECT content_type || ':' || ref FROM favorites");
  if (!stmt) return std::move(stmt).take_error();
  // The unfiltered text has no ?1, and binding to it would fail with "Invalid parameter index: 1".
  if (playlist_id) LUMORA_TRY(stmt->bind(1, *playlist_id));
  return collect_rows(*stmt, next_string_row);
}

Result<std::vector<ChannelRow>> db_list_favorite_channels(Database& db,
                                                          std::string_view content_type,
                                                          OptInt playlist_id) {
  // Only the id and tvg_id come from the catalogue; the rest is the saved copy. Favourite 7 whose
  // url matches catalogue row 12 gets id 12, and without a match gets -7, which cannot be mistaken
  // for a positive catalogue id.
  std::string sql =
      "SELECT COALESCE(c.id, -f.id), f.playlist_id, f.name, f.url, f.logo, f.group_title, "
      "c.tvg_id, f.content_type FROM favorites f ";
  sql += catalogue_channel_join("f");
  sql += "WHERE f.content_type = ?1";
  // The filter is ?2 because the content type already holds ?1; the bind below follows the same
  // condition.
  if (playlist_id) sql += " AND f.playlist_id = ?2";
  sql += " ORDER BY f.created_at DESC";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(bind_text(*stmt, 1, content_type));
  if (playlist_id) LUMORA_TRY(stmt->bind(2, *playlist_id));
  return collect_rows(*stmt, next_channel_row);
}

// Works as the channel list does, matching on series_id. That id is read from the favourite, so it
// is still there when the catalogue row is gone and the row id is negative. The content type is a
// literal here, which leaves ?1 for the playlist.
Result<std::vector<SeriesRow>> db_list_favorite_series(Database& db, OptInt playlist_id) {
  std::string sql =
      "SELECT COALESCE(s.id, -f.id), f.playlist_id, f.series_id, f.name, f.cover, f.group_title "
      "FROM favorites f ";
  sql += catalogue_series_join("f");
  sql += "WHERE f.content_type = 'series'";
  if (playlist_id) sql += " AND f.playlist_id = ?1";
  sql += " ORDER BY f.created_at DESC";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  if (playlist_id) LUMORA_TRY(stmt->bind(1, *playlist_id));
  return collect_rows(*stmt, next_series_row);
}

}  // namespace lumora::store
