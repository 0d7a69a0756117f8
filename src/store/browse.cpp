// Catalogue browsing: the search clause, categories, and the paged channel and series lists.
// Each statement names only the filters given, so SQLite can walk the sort indexes; a short
// search filters the rows on the way (search_contains, registered on every connection). A
// longer search asks the trigram index how many rows it matches first: few matches are looked
// up and sorted (the walk would read the whole sort index to fill their page); many are
// filtered on the walk like a short search, which finds a page sooner than reading every match.
// A deep page of a playlist's whole list finds its first row on the narrow order index and reads
// its rows from the page index from there.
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

// Below this many trigram matches the matches are looked up and sorted; at this many or more,
// walking the sort index finds a page sooner.
constexpr int64_t kFewMatches = 2000;

// Whether a trigram search matches fewer than kFewMatches rows of fts_table (over every
// playlist and type: a bound of the rows the page filters can keep). Counts no further.
Result<bool> has_few_matches(Database& db, const SearchClause& clause, std::string_view fts_table) {
  std::string table(fts_table);
  auto stmt = db.prepare("SELECT count(*) FROM (SELECT 1 FROM " + table + " WHERE " + table +
                         " MATCH ?1 LIMIT ?2)");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, std::string_view(clause.parameter)));
  LUMORA_TRY(stmt->bind(2, kFewMatches));
  auto count = query_one(*stmt, [](Statement& row) { return row.column_int(0); });
  if (!count) return std::move(count).take_error();
  return *count < kFewMatches;
}

// How a list page reads a search: its clause (none without a search text) and whether the rows
// come from the trigram index's matches.
struct PageSearch {
  std::optional<SearchClause> clause;
  bool few_matches = false;
};

Result<PageSearch> page_search(Database& db, OptText search, std::string_view fts_table) {
  std::optional<std::string> text = trimmed_search(search);
  if (!text) return PageSearch{};
  SearchClause clause = build_search_clause(*text, fts_table);
  if (!clause.trigram) return PageSearch{std::move(clause), false};
  auto few = has_few_matches(db, clause, fts_table);
  if (!few) return std::move(few).take_error();
  if (*few) return PageSearch{std::move(clause), true};
  // search_contains folds as the trigram index does, so the rows it keeps are the matches.
  return PageSearch{SearchClause{"search_contains(name, ?3)", std::move(*text), false}, false};
}

// NOT INDEXED keeps SQLite from walking a name index for the order: the rows come by rowid
// from the match list and are sorted afterwards.
std::string from_table(std::string_view table, bool few_matches) {
  return std::string(" FROM ") + std::string(table) + (few_matches ? " NOT INDEXED" : "");
}

// Where a deep page of one playlist's whole list starts: the name and id of the row at offset,
// read from the narrow order index (the page index's wide entries made the skip read five times
// the pages); none when the list ends before it.
struct PageStart {
  std::string name;
  int64_t id = 0;
};

Result<std::optional<PageStart>> page_start(Database& db, int64_t playlist_id,
                                            std::string_view content_type, int64_t offset) {
  auto stmt = db.prepare(
      "SELECT name, id FROM channels WHERE content_type = ?2 AND playlist_id = ?1 "
      "ORDER BY name COLLATE NOCASE, id LIMIT 1 OFFSET ?3");
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, playlist_id));
  LUMORA_TRY(bind_text(*stmt, 2, content_type));
  LUMORA_TRY(stmt->bind(3, offset));
  auto has_row = stmt->step();
  if (!has_row) return std::move(has_row).take_error();
  if (!*has_row) return std::optional<PageStart>();
  auto name = stmt->column_text(0);
  if (!name) return std::move(name).take_error();
  auto id = stmt->column_int(1);
  if (!id) return std::move(id).take_error();
  return std::optional<PageStart>(PageStart{std::move(*name), *id});
}

}  // namespace

SearchClause build_search_clause(std::string_view search, std::string_view fts_table) {
  std::string scratch;
  std::string_view text = common::trim_unicode(valid_text(search, scratch));
  // Characters, not bytes: "té" is three bytes but two characters, which the trigram index
  // can never match. A phrase ends at a NUL, so a text holding one is scanned too.
  const size_t chars = common::count_code_points(text);
  if (chars < kTrigramMinChars || chars > kTrigramMaxChars ||
      text.find('\0') != std::string_view::npos) {
    return {"search_contains(name, ?3)", std::string(text), false};
  }
  std::string table(fts_table);
  return {"id IN (SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?3)", fts_phrase(text),
          true};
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
  auto read = page_search(db, search, "series_fts");
  if (!read) return std::move(read).take_error();
  const std::optional<SearchClause>& clause = read->clause;

  std::vector<std::string> where;
  if (playlist_id) where.emplace_back("playlist_id = ?1");
  if (group) where.emplace_back("group_title = ?2");
  if (clause) where.push_back("(" + clause->clause + ")");
  std::string sql = "SELECT id, playlist_id, series_id, name, cover, group_title" +
                    from_table("series", read->few_matches);
  for (size_t i = 0; i < where.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + where[i];
  // The id settles equal names as the sort index does, whichever way the rows are read.
  sql += " ORDER BY name COLLATE NOCASE, id LIMIT ?4 OFFSET ?5";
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
  auto read = page_search(db, search, "channels_fts");
  if (!read) return std::move(read).take_error();
  const std::optional<SearchClause>& clause = read->clause;

  // A filtered list filters on its walk, which the narrow index cannot do without the table.
  std::optional<PageStart> start;
  if (playlist_id && !group && !clause && offset > 0) {
    auto found = page_start(db, *playlist_id, content_type, offset);
    if (!found) return std::move(found).take_error();
    if (!*found) return std::vector<ChannelRow>{};
    start = std::move(*found);
  }

  std::string sql = "SELECT id, playlist_id, name, url, logo, group_title, tvg_id, content_type" +
                    from_table("channels", read->few_matches) + " WHERE content_type = ?4";
  if (playlist_id) sql += " AND playlist_id = ?1";
  if (group) sql += " AND group_title = ?2";
  if (clause) sql += " AND (" + clause->clause + ")";
  // The list's order as one row value, so the page index is entered at the start row.
  if (start) sql += " AND (name, id) >= (?7 COLLATE NOCASE, ?8)";
  sql += " ORDER BY name COLLATE NOCASE, id LIMIT ?5 OFFSET ?6";
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  if (playlist_id) LUMORA_TRY(stmt->bind(1, *playlist_id));
  if (group) LUMORA_TRY(bind_text(*stmt, 2, *group));
  if (clause) LUMORA_TRY(stmt->bind(3, std::string_view(clause->parameter)));
  LUMORA_TRY(bind_text(*stmt, 4, content_type));
  LUMORA_TRY(stmt->bind(5, limit.value_or(-1)));
  LUMORA_TRY(stmt->bind(6, start ? 0 : offset));
  if (start) {
    LUMORA_TRY(stmt->bind(7, std::string_view(start->name)));
    LUMORA_TRY(stmt->bind(8, start->id));
  }
  return collect_rows(*stmt, next_channel_row);
}

}  // namespace lumora::store
