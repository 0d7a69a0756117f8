// A playlist's whole content: replaced in one transaction, and counted by kind.
#include "store/playlists.hpp"
#include "store/text.hpp"

#include <optional>
#include <span>
#include <string>

namespace lumora::store {
namespace {

// FTS5 flushes its pending trigram terms at the end of every statement, so one INSERT per row
// writes the index row by row. Multi-row statements cut that by kRowsPerInsert and make a large
// catalogue several times faster to store; rows keep their list order and so their ids.
constexpr size_t kRowsPerInsert = 256;

// "(?1, ?2, ?3), (?4, ?5, ?6)" for rows rows of columns columns.
std::string values_clause(size_t rows, int columns) {
  std::string sql;
  // The number runs on across rows instead of restarting, so row r starts at r * columns + 1,
  // which is where insert_rows binds it. The highest number is rows * columns (256 rows of 7
  // columns end at ?1792) and has to stay within SQLite's parameter limit.
  int param = 1;
  for (size_t row = 0; row < rows; ++row) {
    sql += row == 0 ? "(" : ", (";
    for (int column = 0; column < columns; ++column) {
      if (column > 0) sql += ", ";
      sql += '?';
      sql += std::to_string(param++);
    }
    sql += ")";
  }
  return sql;
}

// Inserts count rows through head ("INSERT INTO t (a, b) VALUES "); bind_row(stmt, first, i)
// binds row i to the parameters first .. first + columns - 1.
template <class BindRow>
Status insert_rows(Database& db, std::string_view head, int columns, size_t count,
                   BindRow bind_row) {
  // Both statements are compiled on first use and then kept for the rest of the loop: a list
  // shorter than kRowsPerInsert never builds the large text, and an empty one prepares nothing and
  // returns Ok.
  std::optional<Statement> batch;
  std::optional<Statement> single;
  for (size_t next = 0; next < count;) {
    // What is left decides the statement: 600 rows go as two batches of 256 and then 88 single-row
    // inserts. The subtraction cannot wrap, since the loop runs only while next < count.
    const bool full = count - next >= kRowsPerInsert;
    std::optional<Statement>& stmt = full ? batch : single;
    if (!stmt) {
      auto prepared =
          db.prepare(std::string(head) + values_clause(full ? kRowsPerInsert : 1, columns));
      if (!prepared) return std::move(prepared).take_error();
      stmt.emplace(std::move(*prepared));
    }
    const size_t rows = full ? kRowsPerInsert : 1;
    // In a batch of 7-column rows, row 2 gets first = 15 and fills ?15 to ?21 from list element
    // next + 2.
    for (size_t row = 0; row < rows; ++row)
      LUMORA_TRY(bind_row(*stmt, static_cast<int>(row) * columns + 1, next + row));
    LUMORA_TRY(stmt->run());
    // SQLite refuses to bind to a statement that has been stepped and not reset. The reset also
    // clears the old values, so bind_row must set all of its row's parameters again.
    LUMORA_TRY(stmt->reset());
    next += rows;
  }
  return Ok();
}

// The column list, the count 7 and the binds first to first + 6 describe the same row and must
// change together: the count sets the distance between rows, so a wrong one puts values under the
// wrong columns.
Status insert_channels(Database& db, int64_t id, std::span<const ChannelIn> channels) {
  return insert_rows(
      db,
      "INSERT INTO channels (playlist_id, name, url, logo, group_title, tvg_id, content_type) "
      "VALUES ",
      7, channels.size(), [&](Statement& stmt, int first, size_t index) -> Status {
        const ChannelIn& channel = channels[index];
        LUMORA_TRY(stmt.bind(first, id));
        LUMORA_TRY(bind_text(stmt, first + 1, channel.name));
        LUMORA_TRY(bind_text(stmt, first + 2, channel.url));
        LUMORA_TRY(bind_text(stmt, first + 3, opt_view(channel.logo)));
        LUMORA_TRY(bind_text(stmt, first + 4, opt_view(channel.group_title)));
        LUMORA_TRY(bind_text(stmt, first + 5, opt_view(channel.tvg_id)));
        return bind_text(stmt, first + 6, channel.content_type);
      });
}

Status insert_series(Database& db, int64_t id, std::span<const SeriesIn> series) {
  return insert_rows(
      db, "INSERT INTO series (playlist_id, series_id, name, cover, group_title) VALUES ", 5,
      series.size(), [&](Statement& stmt, int first, size_t index) -> Status {
        const SeriesIn& item = series[index];
        LUMORA_TRY(stmt.bind(first, id));
        LUMORA_TRY(stmt.bind(first + 1, item.series_id));
        LUMORA_TRY(bind_text(stmt, first + 2, item.name));
        LUMORA_TRY(bind_text(stmt, first + 3, opt_view(item.cover)));
        return bind_text(stmt, first + 4, opt_view(item.group_title));
      });
}

// Runs two separate deletes and opens no transaction. If the second fails, the first is undone
// only by the caller's rollback.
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

// Needs the caller's transaction, because an error returns at once with the old rows deleted and
// perhaps some new ones stored. The delete comes first so that it cannot remove the rows being
// inserted. Lists are stored in the order given and batched separately: two lists of 300 make one
// batch and 44 single inserts each.
Status db_write_playlist_contents(Database& db, int64_t id,
                                  std::initializer_list<std::span<const ChannelIn>> channel_lists,
                                  std::span<const SeriesIn> series) {
  LUMORA_TRY(delete_content(db, id));
  for (std::span<const ChannelIn> channels : channel_lists)
    LUMORA_TRY(insert_channels(db, id, channels));
  return insert_series(db, id, series);
}

Status db_replace_playlist_contents(Database& db, int64_t id,
                                    const std::vector<ChannelIn>& channels,
                                    const std::vector<SeriesIn>& series) {
  // Inside a transaction that is already open this BEGIN fails, and the early return leaves that
  // transaction as it was.
  LUMORA_TRY(db.execute_batch("BEGIN DEFERRED"));
  Status status = db_write_playlist_contents(db, id, {channels}, series);
  if (status) status = db.execute_batch("COMMIT");
  // Also covers a COMMIT that failed, for instance on a locked file, and left the transaction
  // open. After some errors SQLite has already rolled back by itself, hence the autocommit test.
  // The rollback's own result is dropped so that the caller gets the first error.
  if (!status && !db.is_autocommit()) (void)db.execute_batch("ROLLBACK");
  return status;
}

// The id is bound only when the text has a parameter, so a caller may pass one along with an
// unfiltered count. An absent id binds NULL, and "playlist_id = NULL" matches no row: counting
// across playlists needs a text without the filter.
Result<int64_t> db_count_where(Database& db, OptInt playlist_id, std::string_view statement) {
  auto stmt = db.prepare(statement);
  if (!stmt) return std::move(stmt).take_error();
  if (stmt->parameter_count() >= 1) LUMORA_TRY(stmt->bind(1, playlist_id));
  return query_one(*stmt, [](Statement& row) { return row.column_int(0); });
}

Result<ContentCounts> db_content_counts(Database& db, OptInt playlist_id) {
  // The playlist filter only when there is one, so the counts read the indexes.
  const bool one = playlist_id.has_value();
  // The number of playlists is the total even when playlist_id narrows the other counts.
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
