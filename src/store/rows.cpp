// Row steps for channel, series and text rows, and the JSON arrays the lists reply with.
#include "store/rows.hpp"

namespace lumora::store {
// Steps a prepared statement and turns its current row into a typed record, one reader for each
// kind of row. Every reader reports an error, an empty optional at the end, or a record, which
// lets collect_rows drive them all alike. Columns are taken by position, so each SELECT must list
// them in the reader's order. The response functions then turn the collected records into JSON
// text.
Result<std::optional<ChannelRow>> next_channel_row(Statement& stmt) {
  auto has_row = stmt.step();
  if (!has_row) return std::move(has_row).take_error();
  if (!*has_row) return std::optional<ChannelRow>();
  auto id = stmt.column_int(0);
  if (!id) return std::move(id).take_error();
  auto playlist_id = stmt.column_int(1);
  if (!playlist_id) return std::move(playlist_id).take_error();
  auto name = stmt.column_text(2);
  if (!name) return std::move(name).take_error();
  auto url = stmt.column_text(3);
  if (!url) return std::move(url).take_error();
  // logo, group_title and tvg_id may be NULL; a history entry without a catalogue row, for
  // instance, has no tvg_id.
  auto logo = stmt.column_opt_text(4);
  if (!logo) return std::move(logo).take_error();
  auto group_title = stmt.column_opt_text(5);
  if (!group_title) return std::move(group_title).take_error();
  auto tvg_id = stmt.column_opt_text(6);
  if (!tvg_id) return std::move(tvg_id).take_error();
  auto content_type = stmt.column_text(7);
  if (!content_type) return std::move(content_type).take_error();
  // The fields are filled by position and several neighbours share a type, so swapping two of them
  // would still compile and mix up their values.
  return std::optional<ChannelRow>(ChannelRow{*id, *playlist_id, std::move(*name), std::move(*url),
                                              std::move(*logo), std::move(*group_title),
                                              std::move(*tvg_id), std::move(*content_type)});
}

Result<std::optional<SeriesRow>> next_series_row(Statement& stmt) {
  auto has_row = stmt.step();
  if (!has_row) return std::move(has_row).take_error();
  if (!*has_row) return std::optional<SeriesRow>();
  auto id = stmt.column_int(0);
  if (!id) return std::move(id).take_error();
  auto playlist_id = stmt.column_int(1);
  if (!playlist_id) return std::move(playlist_id).take_error();
  // This is the series' own number, apart from the row id in column 0: a history entry 5 with
  // series_id 301 and no catalogue row reads as id -5 and series_id 301.
  auto series_id = stmt.column_int(2);
  if (!series_id) return std::move(series_id).take_error();
  auto name = stmt.column_text(3);
  if (!name) return std::move(name).take_error();
  auto cover = stmt.column_opt_text(4);
  if (!cover) return std::move(cover).take_error();
  auto group_title = stmt.column_opt_text(5);
  if (!group_title) return std::move(group_title).take_error();
  return std::optional<SeriesRow>(SeriesRow{*id, *playlist_id, *series_id, std::move(*name),
                                            std::move(*cover), std::move(*group_title)});
}

// Only column 0 is read, so this fits any query whose first column is text.
Result<std::optional<std::string>> next_string_row(Statement& stmt) {
  auto has_row = stmt.step();
  if (!has_row) return std::move(has_row).take_error();
  if (!*has_row) return std::optional<std::string>();
  auto text = stmt.column_text(0);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(*text));
}

// The names listed here are the keys of the replies; a new field needs its name here as well as a
// column read in the matching reader.
LUMORA_JSON_FIELDS(ChannelRow, id, playlist_id, name, url, logo, group_title, tvg_id, content_type)
LUMORA_JSON_FIELDS(SeriesRow, id, playlist_id, series_id, name, cover, group_title)

JsonText channel_rows_response(const std::vector<ChannelRow>& rows) {
  return json_records_text(rows);
}

JsonText series_rows_response(const std::vector<SeriesRow>& rows) {
  return json_records_text(rows);
}

JsonText string_list_response(const std::vector<std::string>& texts) {
  // The texts convert directly to a JSON array, so an empty list gives an empty array.
  return to_json_text(OrderedJson(texts));
}

}  // namespace lumora::store
