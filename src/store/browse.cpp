// Catalogue browsing: the search clause, categories, and the paged channel and series lists.
// Each statement names only the filters given, so SQLite can walk the sort indexes; a short
// search filters the rows on the way (search_contains, registered on every connection).
#include "store/browse.hpp"

#include "common/utf8.hpp"
#include "store/text.hpp"

namespace lumora::store {
namespace {

std::string fts_phrase(std::string_view text) {
  std::string phrase = "\"";
  for (char c : text) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  phrase += '"';
  return phrase;
}

// The search text the page sent, trimmed; none when absent or blank.
std::optional<std::string> trimmed_search(OptText search) {
  if (!search) return std::nullopt;
  std::string scratch;
  std::string_view trimmed = common::trim_unicode(valid_text(*search, scratch));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

SearchClause build_search_clause(std::string_view search, std::string_view fts_table) {
  std::string scratch;
  std::string_view text = common::trim_unicode(valid_text(search, scratch));
  // Characters, not bytes: "té" is three bytes but two characters, which the trigram index
  // can never match. A phrase ends at a NUL, so a text holding one is scanned too.
  if (common::count_code_points(text) < kTrigramMinChars ||
      text.find('\0') != std::string_view::npos) {
    return {"search_contains(name, ?3)", std::string(text)};
  }
  std::string table(fts_table);
  return {"id IN (SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?3)", fts_phrase(text)};
}

Result<std::vector<std::string>> db_list_categories(Database& db, OptInt playlist_id,
                                                    std::string_view content_type) {
  const bool series = content_type == "series";
  std::string sql = series ? "SELECT DISTINCT group_title FROM series"
                           : "SELECT DISTINCT group_title FROM channels";
  sql += " WHERE group_title IS NOT NULL AND group_title <> ''";
  if (!series) sql += " AND content_type = ?2";
  if (playlist_id) sql += " AND playlist_id = ?1";
  sql += " ORDER BY group_title COLLATE NOCASE";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  if (playlist_id) LUMORA_TRY(stmt->bind(1, *playlist_id));
  if (!series) LUMORA_TRY(bind_text(*stmt, 2, content_type));
  return collect_rows(*stmt, next_string_row);
}

Result<std::vector<SeriesRow>> db_list_series(Database& db, OptInt playlist_id, OptText group,
                                              OptText search, OptInt limit, int64_t offset) {
  std::optional<std::string> text = trimmed_search(search);
  std::optional<SearchClause> clause;
  if (text) clause = build_search_clause(*text, "series_fts");

  std::vector<std::string> where;
  if (playlist_id) where.emplace_back("playlist_id = ?1");
  if (group) where.emplace_back("group_title = ?2");
  if (clause) where.push_back("(" + clause->clause + ")");
  std::string sql = "SELECT id, playlist_id, series_id, name, cover, group_title FROM series";
  for (size_t i = 0; i < where.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + where[i];
  sql += " ORDER BY name COLLATE NOCASE LIMIT ?4 OFFSET ?5";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  if (playlist_id) LUMORA_TRY(stmt->bind(1, *playlist_id));
  if (group) LUMORA_TRY(bind_text(*stmt, 2, *group));
  if (clause) LUMORA_TRY(stmt->bind(3, std::string_view(clause->parameter)));
  LUMORA_TRY(stmt->bind(4, limit.value_or(-1)));
  LUMORA_TRY(stmt->bind(5, offset));
  return collect_rows(*stmt, next_series_row);
}

Result<std::vector<ChannelRow>> db_list_channels(Database& db, OptInt playlist_id, OptText group,
                                                 OptText search, std::string_view content_type,
                                                 OptInt limit, int64_t offset) {
  std::optional<std::string> text = trimmed_search(search);
  std::optional<SearchClause> clause;
  if (text) clause = build_search_clause(*text, "channels_fts");

  std::string sql =
      "SELECT id, playlist_id, name, url, logo, group_title, tvg_id, content_type FROM channels "
      "WHERE content_type = ?4";
  if (playlist_id) sql += " AND playlist_id = ?1";
  if (group) sql += " AND group_title = ?2";
  if (clause) sql += " AND (" + clause->clause + ")";
  sql += " ORDER BY name COLLATE NOCASE LIMIT ?5 OFFSET ?6";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  if (playlist_id) LUMORA_TRY(stmt->bind(1, *playlist_id));
  if (group) LUMORA_TRY(bind_text(*stmt, 2, *group));
  if (clause) LUMORA_TRY(stmt->bind(3, std::string_view(clause->parameter)));
  LUMORA_TRY(bind_text(*stmt, 4, content_type));
  LUMORA_TRY(stmt->bind(5, limit.value_or(-1)));
  LUMORA_TRY(stmt->bind(6, offset));
  return collect_rows(*stmt, next_channel_row);
}

}  // namespace lumora::store
