// The catalogue rows the lists return (channels, movies, series), their row steps and replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "store/database.hpp"

namespace lumora::store {

// One channel or movie; id is negative in favourite and history lists when the item is gone.
struct ChannelRow {
  int64_t id = 0;
  int64_t playlist_id = 0;
  std::string name;
  std::string url;
  std::optional<std::string> logo;
  std::optional<std::string> group_title;
  std::optional<std::string> tvg_id;
  std::string content_type;
};

// One series; id negative as in ChannelRow.
struct SeriesRow {
  int64_t id = 0;
  int64_t playlist_id = 0;
  int64_t series_id = 0;
  std::string name;
  std::optional<std::string> cover;
  std::optional<std::string> group_title;
};

// DbState held. Steps stmt to its next row read as a ChannelRow (columns id, playlist_id, name,
// url, logo, group_title, tvg_id, content_type); none at the end, or the first failure.
Result<std::optional<ChannelRow>> next_channel_row(Statement& stmt);
// DbState held. Same for SeriesRow (id, playlist_id, series_id, name, cover, group_title).
Result<std::optional<SeriesRow>> next_series_row(Statement& stmt);
// DbState held. Same for one text column.
Result<std::optional<std::string>> next_string_row(Statement& stmt);

// DbState held. Every row of stmt through step (one of the row steps above); the first failure
// drops the rows read so far.
template <class Row>
Result<std::vector<Row>> collect_rows(Statement& stmt,
                                      Result<std::optional<Row>> (*step)(Statement&)) {
  std::vector<Row> rows;
  for (;;) {
    auto next = step(stmt);
    if (!next) return std::move(next).take_error();
    if (!*next) return rows;
    rows.push_back(std::move(**next));
  }
}

// Any thread. Compact JSON arrays of the rows ("[]" when empty); never fail on bad UTF-8.
JsonText channel_rows_response(const std::vector<ChannelRow>& rows);
JsonText series_rows_response(const std::vector<SeriesRow>& rows);
// Any thread. A compact JSON array of strings (categories, favourite keys).
JsonText string_list_response(const std::vector<std::string>& texts);

}  // namespace lumora::store
