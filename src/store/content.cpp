// A playlist's whole content: replaced in one transaction, and counted by kind.
#include "store/playlists.hpp"
#include "store/text.hpp"

namespace lumora::store {
namespace {

Status insert_channels(Database& db, int64_t id, const std::vector<ChannelIn>& channels) {
  auto stmt = db.prepare(
      "INSERT INTO channels (playlist_id, name, url, logo, group_title, tvg_id, content_type) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!stmt) return std::move(stmt).take_error();
  for (const ChannelIn& channel : channels) {
    LUMORA_TRY(stmt->bind(1, id));
    LUMORA_TRY(bind_text(*stmt, 2, channel.name));
    LUMORA_TRY(bind_text(*stmt, 3, channel.url));
    LUMORA_TRY(bind_text(*stmt, 4, opt_view(channel.logo)));
    LUMORA_TRY(bind_text(*stmt, 5, opt_view(channel.group_title)));
    LUMORA_TRY(bind_text(*stmt, 6, opt_view(channel.tvg_id)));
    LUMORA_TRY(bind_text(*stmt, 7, channel.content_type));
    LUMORA_TRY(stmt->run());
    LUMORA_TRY(stmt->reset());
  }
  return Ok();
}

Status insert_series(Database& db, int64_t id, const std::vector<SeriesIn>& series) {
  auto stmt = db.prepare(
      "INSERT INTO series (playlist_id, series_id, name, cover, group_title) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!stmt) return std::move(stmt).take_error();
  for (const SeriesIn& item : series) {
    LUMORA_TRY(stmt->bind(1, id));
    LUMORA_TRY(stmt->bind(2, item.series_id));
    LUMORA_TRY(bind_text(*stmt, 3, item.name));
    LUMORA_TRY(bind_text(*stmt, 4, opt_view(item.cover)));
    LUMORA_TRY(bind_text(*stmt, 5, opt_view(item.group_title)));
    LUMORA_TRY(stmt->run());
    LUMORA_TRY(stmt->reset());
  }
  return Ok();
}

Status delete_content(Database& db, int64_t id) {
  for (std::string_view sql : {"DELETE FROM channels WHERE playlist_id = ?1",
                               "DELETE FROM series WHERE playlist_id = ?1"}) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::move(stmt).take_error();
    LUMORA_TRY(stmt->bind(1, id));
    LUMORA_TRY(stmt->run());
  }
  return Ok();
}

}  // namespace

Status db_replace_playlist_contents(Database& db, int64_t id,
                                    const std::vector<ChannelIn>& channels,
                                    const std::vector<SeriesIn>& series) {
  LUMORA_TRY(db.execute_batch("BEGIN DEFERRED"));
  Status status = delete_content(db, id);
  if (status) status = insert_channels(db, id, channels);
  if (status) status = insert_series(db, id, series);
  if (status) status = db.execute_batch("COMMIT");
  if (!status && !db.is_autocommit()) (void)db.execute_batch("ROLLBACK");
  return status;
}

Result<int64_t> db_count_where(Database& db, OptInt playlist_id, std::string_view statement) {
  auto stmt = db.prepare(statement);
  if (!stmt) return std::move(stmt).take_error();
  if (stmt->parameter_count() >= 1) LUMORA_TRY(stmt->bind(1, playlist_id));
  return query_one(*stmt, [](Statement& row) { return row.column_int(0); });
}

Result<ContentCounts> db_content_counts(Database& db, OptInt playlist_id) {
  // The playlist filter only when there is one, so the counts read the indexes.
  const bool one = playlist_id.has_value();
  auto playlists = db_count_where(db, std::nullopt, "SELECT COUNT(*) FROM playlists");
  if (!playlists) return std::move(playlists).take_error();
  auto live = db_count_where(
      db, playlist_id,
      one ? "SELECT COUNT(*) FROM channels WHERE content_type = 'live' AND playlist_id = ?1"
          : "SELECT COUNT(*) FROM channels WHERE content_type = 'live'");
  if (!live) return std::move(live).take_error();
  auto movie = db_count_where(
      db, playlist_id,
      one ? "SELECT COUNT(*) FROM channels WHERE content_type = 'movie' AND playlist_id = ?1"
          : "SELECT COUNT(*) FROM channels WHERE content_type = 'movie'");
  if (!movie) return std::move(movie).take_error();
  auto series = db_count_where(
      db, playlist_id,
      one ? "SELECT COUNT(*) FROM series WHERE playlist_id = ?1" : "SELECT COUNT(*) FROM series");
  if (!series) return std::move(series).take_error();
  return ContentCounts{*live, *movie, *series, *playlists};
}

}  // namespace lumora::store
