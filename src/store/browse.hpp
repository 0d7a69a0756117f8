// Catalogue browsing: categories and the paged, searchable channel and series lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "store/database.hpp"
#include "store/rows.hpp"

namespace lumora::store {

// Search texts shorter than this many characters scan the names with search_contains, which
// folds letters as the index does; longer ones use the trigram index, which cannot match fewer
// than three characters.
inline constexpr size_t kTrigramMinChars = 3;

// Search texts longer than this many characters scan the names too: a phrase of one trigram per
// character costs the index a lookup each (a 30,000-character text took the store a minute),
// while a name shorter than the text is passed over at once by search_contains.
inline constexpr size_t kTrigramMaxChars = 128;

// A WHERE fragment holding only fixed words, the table name and ?3, and the value for ?3;
// trigram when ?3 is a phrase for the trigram index.
struct SearchClause {
  std::string clause;
  std::string parameter;
  bool trigram = false;
};

// Any thread. The clause for a non-empty trimmed search text over fts_table ("channels_fts" or
// "series_fts"): search_contains with the text itself below 3 characters, above 128, or when
// the text holds a NUL (a phrase cannot), one FTS5 phrase otherwise.
SearchClause build_search_clause(std::string_view search, std::string_view fts_table);

// DbState held. Distinct non-empty group titles of one content type ("series" reads the series
// table), of one playlist or all, ordered with NOCASE.
Result<std::vector<std::string>> db_list_categories(Database& db, OptInt playlist_id,
                                                    std::string_view content_type);
// DbState held. One page of series ordered by name (NOCASE), equal names by id; an absent limit
// means no bound.
Result<std::vector<SeriesRow>> db_list_series(Database& db, OptInt playlist_id, OptText group,
                                              OptText search, OptInt limit, int64_t offset);
// DbState held. One page of channels of content_type ordered by name (NOCASE), equal names by id.
Result<std::vector<ChannelRow>> db_list_channels(Database& db, OptInt playlist_id, OptText group,
                                                 OptText search, std::string_view content_type,
                                                 OptInt limit, int64_t offset);

}  // namespace lumora::store
