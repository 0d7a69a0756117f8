// The search clause, the paged channel and series lists, categories and their query plans.
#include <fmt/format.h>
#include <sqlite3.h>

#include "common/json.hpp"
#include "store_fixture.hpp"

namespace lumora::store::testing {
namespace {

// Checks how a search text becomes SQL, then runs the channel, series and category lists on a
// filled store and compares names, ids, JSON and query plans with what is expected. One fixture
// stores two small playlists, and a second derived from it adds a playlist of 6,000 rows for the
// paging cases. Those pages are compared with plain reference queries written in the tests. Plan
// tests switch on SQLite's statement trace, call the lists, switch it off, and then ask SQLite to
// explain the recorded texts. Pages are expected by name without regard to ASCII case, then by id.
TEST(SearchClause, PicksScanOrPhraseByCharacters) {
  const std::string scan = "search_contains(name, ?3)";
  const std::string match = "id IN (SELECT rowid FROM channels_fts WHERE channels_fts MATCH ?3)";
  struct Case {
    std::string search, clause, parameter;
  } cases[] = {
      {"ab", scan, "ab"},
      {" ab ", scan, "ab"},
      {"t\xC3\xA9", scan, "t\xC3\xA9"},                // "té": 3 bytes, 2 characters
      {"\xC3\xB1\x61", scan, "\xC3\xB1\x61"},          // "ña"
      {"\xC3\xA9\xC3\xA9", scan, "\xC3\xA9\xC3\xA9"},  // 4 bytes, 2 characters
      {"5%", scan, "5%"},                              // no pattern: nothing to escape
      {"a_", scan, "a_"},
      {"\\", scan, "\\"},
      {"\\%", scan, "\\%"},
      {std::string("b\0bc", 4), scan, std::string("b\0bc", 4)},  // a phrase cannot hold a NUL
      {"abc", match, "\"abc\""},
      {"t\xC3\xA9l", match, "\"t\xC3\xA9l\""},
      {"say \"hi\"", match, "\"say \"\"hi\"\"\""},
      {"a%_", match, "\"a%_\""},  // no escaping inside a phrase
      {"\xE3\x80\x80"
       "abc\xC2\xA0",
       match, "\"abc\""},  // Unicode white space trimmed
      {std::string(128, 'a'), match, "\"" + std::string(128, 'a') + "\""},
      {std::string(129, 'a'), scan, std::string(129, 'a')},  // a lookup per character is too dear
  };
  // The table fixes the border in characters, not bytes: "té" is 3 bytes but 2 characters and
  // scans, "tél" is 3 characters and goes to the index, and so do 128 characters, while 129 scan
  // again.
  for (const auto& c : cases) {
    SearchClause built = build_search_clause(c.search, "channels_fts");
    EXPECT_EQ(built.clause, c.clause) << c.search;
    EXPECT_EQ(built.parameter, c.parameter) << c.search;
  }
  EXPECT_EQ(build_search_clause("abcd", "series_fts").clause,
            "id IN (SELECT rowid FROM series_fts WHERE series_fts MATCH ?3)");
}

class BrowseTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    a_ = add_playlist("a");
    b_ = add_playlist("b");
    ChannelIn with_logo = live("Canal Beta", "b1", "Noticias");
    with_logo.logo = "http://logo";
    with_logo.tvg_id = "beta.es";
    // Nine live channels, one movie and three series. "Deportes" and "deportes" differ in case
    // only, "100% Música" has an empty group while some others are given none, and the names with
    // %, _, a backslash or quotes hold characters that a pattern or a phrase could misread.
    ASSERT_OK(db_replace_playlist_contents(
        db(), a_,
        {live("alfa uno", "a1", "Deportes"), with_logo, live("ALFA dos", "a2", "Deportes"),
         live("100% Música", "m1", ""), live("Canal_Raro", "r1"), live("Ruta\\Sur", "s1"),
         live("Canal té", "t1", "deportes"), live("España", "e1"), live("Diga \"hola\"", "q1"),
         movie("Alfa película", "p1", "Cine")},
        {series(10, "Zorro", "Aventura"), series(11, "alfa serie", "Drama"),
         series(12, "Beta serie", "")}));
    ASSERT_OK(db_replace_playlist_contents(db(), b_, {live("Alfa B", "ab1", "Otros")},
                                           {series(20, "Alfa B serie", "Otros")}));
  }

  std::vector<std::string> channel_names(OptInt playlist, OptText group, OptText search,
                                         std::string_view type = "live", OptInt limit = {},
                                         int64_t offset = 0) {
    auto rows = db_list_channels(db(), playlist, group, search, type, limit, offset);
    EXPECT_TRUE(rows.ok()) << rows.error();
    std::vector<std::string> names;
    if (rows)
      for (const auto& row : *rows) names.push_back(row.name);
    return names;
  }

  // Returns the steps of SQLite's plan for a statement. Parameters may stay unbound, because
  // EXPLAIN QUERY PLAN describes the statement without running it.
  std::vector<std::string> plan_of(const std::string& sql) {
    auto stmt = db().prepare("EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(stmt.ok()) << stmt.error();
    std::vector<std::string> details;
    for (;;) {
      auto row = stmt->step();
      if (!row || !*row) break;
      // Column 3 is the text of the step; the columns before it hold its id, its parent and an
      // unused number.
      details.push_back(*stmt->column_text(3));
    }
    return details;
  }

  int64_t a_ = 0, b_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(BrowseTest, ChannelSearchFindsWhatTheUserTyped) {
  // The search is optional here so that a missing text and a blank one can both be tried; the two
  // must give the whole list. A text with quotes or with OR in it must be taken as typed and not
  // read as query syntax.
  struct Case {
    std::optional<std::string> search;
    Names names;
  } cases[] = {
      {std::nullopt,
       {"100% Música", "ALFA dos", "alfa uno", "Canal Beta", "Canal té", "Canal_Raro",
        "Diga \"hola\"", "España", "Ruta\\Sur"}},
      {"   ",
       {"100% Música", "ALFA dos", "alfa uno", "Canal Beta", "Canal té", "Canal_Raro",
        "Diga \"hola\"", "España", "Ruta\\Sur"}},
      {"al", {"ALFA dos", "alfa uno", "Canal Beta", "Canal té", "Canal_Raro"}},
      {"AL", {"ALFA dos", "alfa uno", "Canal Beta", "Canal té", "Canal_Raro"}},
      {"alf", {"ALFA dos", "alfa uno"}},
      {"t\xC3\xA9", {"Canal té"}},  // two accented characters still find their name
      {"\xC3\xB1\x61", {"España"}},
      {"0%", {"100% Música"}},
      {"%", {"100% Música"}},
      {"l_", {"Canal_Raro"}},
      {"_", {"Canal_Raro"}},
      {"\\", {"Ruta\\Sur"}},
      {"\"hola\"", {"Diga \"hola\""}},
      {"\" OR x", {}},
      {"zzzz", {}},
  };
  // Signs that are wildcards in LIKE count as themselves: if the _ of "l_" stood for any
  // character, "Canal Beta" would be listed too, because its l is followed by a space.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search.value_or("<none>"));
    EXPECT_EQ(channel_names(a_, std::nullopt, c.search ? OptText(*c.search) : OptText()), c.names);
  }
}

// Two characters are compared by search_contains and three by the trigram index, so the answers
// must agree: "éc" and "éco" have to list the same two names.
TEST_F(BrowseTest, ShortSearchFoldsLettersAsTheTrigramIndexDoes) {
  // A playlist of its own: names whose letters fold beyond ASCII, and one holding a NUL.
  int64_t c = add_playlist("c");
  // The length is given because a constructor from the literal alone would stop at the NUL and
  // store "xb" instead of all 6 bytes.
  const std::string with_nul("xb\0bcx", 6);
  ASSERT_OK(db_replace_playlist_contents(
      db(), c,
      {live("École TV", "c1"), live("ÉCOLE 2", "c2"), live("Ecole Plain", "c3"),
       live("Ñandú Kids", "c4"), live("ωmega", "c5"), live("ΣΙΓΜΑ", "c6"), live("Дом", "c7"),
       live(with_nul, "c8")},
      {series(30, "École serie"), series(31, "Ecole serie")}));
  // NOCASE folds ASCII letters only, which is enough here: both names start with the same É, "cole
  // " compares equal in either case, and "2" sorts before "T".
  const Names ecole = {"ÉCOLE 2", "École TV"};
  struct Case {
    std::string search;
    Names names;
  } cases[] = {
      {"éc", ecole},  // the fault: nothing was found
      {"ÉC", ecole},
      {"é", ecole},
      {"éco", ecole},           // the trigram index, for comparison
      {"ec", {"Ecole Plain"}},  // diacritics stay: "e" is not "é"
      {"ñ", {"Ñandú Kids"}},
      {"Ú", {"Ñandú Kids"}},
      {"Úk", {}},
      {"Ω", {"ωmega"}},
      {"σι", {"ΣΙΓΜΑ"}},
      {"дО", {"Дом"}},
      {std::string("b\0", 2), {with_nul}},
      {std::string("b\0bc", 4), {with_nul}},  // was "unterminated string"
      {std::string("B\0BCX", 5), {with_nul}},
      {std::string("b\0x", 3), {}},
  };
  // "Úk" finds nothing because a space stands between ú and K. The text of b, NUL and x finds
  // nothing because the bytes after the NUL count as well; a comparison that ended at the NUL
  // would see just "b" and list the name.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.search);
    EXPECT_EQ(channel_names(c, std::nullopt, k.search), k.names);
  }
  auto series_rows = db_list_series(db(), c, std::nullopt, "éc", std::nullopt, 0);
  ASSERT_OK(series_rows);
  ASSERT_EQ(series_rows->size(), 1u);
  EXPECT_EQ((*series_rows)[0].name, "École serie");
}

// A search text longer than any name is passed over name by name without being folded each
// time, so a text of a megabyte answers as quickly as a short one; one that a long name holds
// is still found, in either case.
TEST_F(BrowseTest, LongSearchTextsFindWhatTheNamesHold) {
  int64_t d = add_playlist("d");
  // Builds 300 numbered words, "ñandú 0 ñandú 1 " and so on, 3,490 bytes in all. The literal is
  // split after \xB1 because a hex escape takes every hex digit that follows, and the "a" of "and"
  // is one.
  std::string words;
  for (int i = 0; i < 300; ++i)
    words +=
        "\xC3\xB1"
        "and\xC3\xBA " +
        std::to_string(i) + " ";
  const std::string long_name = "Documental " + words;
  ASSERT_OK(db_replace_playlist_contents(db(), d, {live(long_name, "d1"), live("corto", "d2")},
                                         {series(40, long_name)}));
  std::string megabyte;
  // Each round adds 8 bytes, so the loop ends after 131,072 rounds at exactly 1,048,576 bytes.
  // There are no numbers between the words, so the stored name does not hold this text.
  while (megabyte.size() < (size_t{1} << 20))
    megabyte +=
        "\xC3\xB1"
        "and\xC3\xBA ";
  // Cuts at the last space at or before byte 400, which is byte 396, after "36". Cutting at a
  // fixed byte could split a two-byte letter. The 322 characters left are above the 128 that a
  // phrase may have, so the scan is what runs.
  const std::string held = words.substr(0, words.rfind(' ', 400));  // whole letters
  std::string shouted;  // the same text with its letters in capitals
  for (char c : held) shouted += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  // The search may restart at the same position, since the capital just written no longer matches;
  // both forms take 2 bytes, so the length stays the same.
  for (size_t at = 0; (at = shouted.find("\xC3\xB1")) != std::string::npos;)
    shouted.replace(at, 2, "\xC3\x91");
  for (size_t at = 0; (at = shouted.find("\xC3\xBA")) != std::string::npos;)
    shouted.replace(at, 2, "\xC3\x9A");
  struct Case {
    std::string name;
    std::string search;
    Names names;
  } cases[] = {
      {"held", held, {long_name}},
      {"held, in capitals", shouted, {long_name}},
      {"the whole name", long_name, {long_name}},
      {"a megabyte", megabyte, {}},
      {"longer than the name", long_name + "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(channel_names(d, std::nullopt, c.search), c.names);
    auto series_rows = db_list_series(db(), d, std::nullopt, c.search, std::nullopt, 0);
    ASSERT_OK(series_rows);
    EXPECT_EQ(series_rows->size(), c.names.size());
  }
}

TEST_F(BrowseTest, ChannelFiltersAndPaging) {
  EXPECT_EQ(channel_names(a_, "Deportes", std::nullopt), (Names{"ALFA dos", "alfa uno"}));
  // An empty group is a filter of its own and selects rows whose group is the empty text; leaving
  // the group out sets no filter.
  EXPECT_EQ(channel_names(a_, "", std::nullopt), (Names{"100% Música"}));
  EXPECT_EQ(channel_names(std::nullopt, std::nullopt, "alfa"),
            (Names{"Alfa B", "ALFA dos", "alfa uno"}));
  EXPECT_EQ(channel_names(a_, std::nullopt, "alfa", "movie"), (Names{"Alfa película"}));
  EXPECT_EQ(channel_names(a_, std::nullopt, std::nullopt, "series"), Names{});
  EXPECT_EQ(channel_names(a_, std::nullopt, std::nullopt, "live", 2, 1),
            (Names{"ALFA dos", "alfa uno"}));
  // A limit of 0 gives an empty page and does not mean that there is no limit.
  EXPECT_EQ(channel_names(a_, std::nullopt, std::nullopt, "live", 0), Names{});
  EXPECT_EQ(channel_names(a_, std::nullopt, std::nullopt, "live", std::nullopt, 7),
            (Names{"España", "Ruta\\Sur"}));
  EXPECT_EQ(channel_names(a_, std::nullopt, std::nullopt, "live", 1, -5), (Names{"100% Música"}));
}

TEST_F(BrowseTest, ChannelRowsAsJson) {
  auto rows = db_list_channels(db(), a_, "Noticias", std::nullopt, "live", std::nullopt, 0);
  ASSERT_OK(rows);
  ASSERT_EQ(rows->size(), 1u);
  std::string id = std::to_string((*rows)[0].id);
  EXPECT_EQ(channel_rows_response(*rows),
            R"([{"id":)" + id + R"(,"playlist_id":)" + std::to_string(a_) +
                R"(,"name":"Canal Beta","url":"b1","logo":"http://logo","group_title":"Noticias",)"
                R"("tvg_id":"beta.es","content_type":"live"}])");
  EXPECT_EQ(channel_rows_response({}), "[]");
}

TEST_F(BrowseTest, SeriesListsAndJson) {
  auto names = [&](OptInt playlist, OptText group, OptText search, OptInt limit = {},
                   int64_t offset = 0) {
    auto rows = db_list_series(db(), playlist, group, search, limit, offset);
    EXPECT_TRUE(rows.ok()) << rows.error();
    Names out;
    if (rows)
      for (const auto& row : *rows) out.push_back(row.name);
    return out;
  };
  EXPECT_EQ(names(a_, std::nullopt, std::nullopt), (Names{"alfa serie", "Beta serie", "Zorro"}));
  EXPECT_EQ(names(std::nullopt, std::nullopt, "alfa"), (Names{"Alfa B serie", "alfa serie"}));
  EXPECT_EQ(names(a_, "", std::nullopt), (Names{"Beta serie"}));
  EXPECT_EQ(names(a_, std::nullopt, "ZO"), (Names{"Zorro"}));
  EXPECT_EQ(names(a_, std::nullopt, std::nullopt, 1, 1), (Names{"Beta serie"}));

  auto rows = db_list_series(db(), a_, "Aventura", std::nullopt, std::nullopt, 0);
  ASSERT_OK(rows);
  ASSERT_EQ(rows->size(), 1u);
  // id is the database's own row number, while series_id is the 10 handed in with the playlist. A
  // missing cover is written as null and its field stays in the object.
  EXPECT_EQ(series_rows_response(*rows),
            R"([{"id":)" + std::to_string((*rows)[0].id) + R"(,"playlist_id":)" +
                std::to_string(a_) +
                R"(,"series_id":10,"name":"Zorro","cover":null,"group_title":"Aventura"}])");
}

TEST_F(BrowseTest, CategoriesAreDistinctNonEmptyAndOfTheirType) {
  auto categories = [&](OptInt playlist, std::string_view type) {
    auto rows = db_list_categories(db(), playlist, type);
    EXPECT_TRUE(rows.ok()) << rows.error();
    return rows ? *rows : Names{};
  };
  // Groups that differ in case are separate categories, yet stand side by side because the order
  // ignores case; a plain byte order would put "Noticias" between them. The empty group of "100%
  // Música" is left out.
  EXPECT_EQ(categories(a_, "live"), (Names{"Deportes", "deportes", "Noticias"}));
  EXPECT_EQ(categories(std::nullopt, "live"), (Names{"Deportes", "deportes", "Noticias", "Otros"}));
  EXPECT_EQ(categories(a_, "movie"), (Names{"Cine"}));
  EXPECT_EQ(categories(a_, "series"), (Names{"Aventura", "Drama"}));
  EXPECT_EQ(categories(std::nullopt, "series"), (Names{"Aventura", "Drama", "Otros"}));
  EXPECT_EQ(categories(a_, "Series"), Names{});
  EXPECT_EQ(string_list_response(categories(a_, "movie")), R"(["Cine"])");
}

// Called by SQLite as each traced statement starts. context is the vector handed to
// sqlite3_trace_v2, so it must live until the trace is switched off. sqlite3_sql gives the text
// with its parameters unfilled, which lets plan_of prepare it again, and the copy stays valid
// after the statement is gone.
int remember_statement(unsigned, void* context, void* stmt, void*) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
  return 0;
}

// A catalogue where a trigram search matches many rows, some or none, with equal names, so that
// both ways of reading a search page meet the same cases.
class SearchPlanTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    const char* words[] = {"Canal", "Deportes", "Noticias", "Cine", "Música", "Kids"};
    const char* groups[] = {"Deportes", "Noticias", "Cine", "Adultos"};
    std::vector<ChannelIn> big;
    for (int i = 0; i < 6000; ++i) {
      // Every second name holds "gold" (3,000 rows, 2,400 live); 37 hold "zeta", many with the
      // same name.
      std::string name = std::string(words[i % 6]) + (i % 2 ? " Gold " : " ") +
                         std::to_string(i % 97) + (i % 163 == 0 ? " Zeta" : "");
      std::string url = fmt::format("u{}", i);
      // Every tenth row is a movie. Those rows have an odd i, so all 600 hold "Gold", which is why
      // 2,400 of the 3,000 gold rows are live.
      ChannelIn row =
          i % 10 == 9 ? movie(name, url, groups[i % 4]) : live(name, url, groups[i % 4]);
      big.push_back(std::move(row));
    }
    big_ = add_playlist("big");
    ASSERT_OK(db_replace_playlist_contents(db(), big_, big, {}));
  }

  // The ids of a page as the sort index walk reads it, the list's way before few matches were
  // looked up.
  std::vector<int64_t> walked_ids(OptInt playlist, OptText group, const std::string& search,
                                  std::string_view type, int64_t limit, int64_t offset) {
    // The clause comes from the function tested at the top, and the ids it selects here are read
    // in one fixed way, so a list that reads them differently can be held against it.
    SearchClause clause = build_search_clause(search, "channels_fts");
    std::string sql = "SELECT id FROM channels WHERE content_type = ?4";
    if (playlist) sql += " AND playlist_id = ?1";
    if (group) sql += " AND group_title = ?2";
    // The id settles the order of equal names; without it two correct reads could differ.
    sql += " AND (" + clause.clause + ") ORDER BY name COLLATE NOCASE, id LIMIT ?5 OFFSET ?6";
    auto stmt = db().prepare(sql);
    EXPECT_TRUE(stmt.ok()) << stmt.error();
    std::vector<int64_t> ids;
    if (!stmt) return ids;
    if (playlist) {
      EXPECT_TRUE(stmt->bind(1, *playlist).ok());
    }
    if (group) {
      EXPECT_TRUE(stmt->bind(2, *group).ok());
    }
    EXPECT_TRUE(stmt->bind(3, std::string_view(clause.parameter)).ok());
    EXPECT_TRUE(stmt->bind(4, type).ok());
    // SQLite takes a negative limit as no limit, which the count checks use with -1.
    EXPECT_TRUE(stmt->bind(5, limit).ok());
    EXPECT_TRUE(stmt->bind(6, offset).ok());
    for (;;) {
      auto row = stmt->step();
      EXPECT_TRUE(row.ok()) << row.error();
      if (!row || !*row) return ids;
      ids.push_back(*stmt->column_int(0));
    }
  }

  int64_t big_ = 0;
};

TEST_F(SearchPlanTest, EverySearchPageHoldsTheRowsOfTheIndexWalk) {
  struct Case {
    std::string search;
    std::optional<std::string> group;
    int64_t limit, offset;
    bool all_playlists = false;
    std::string type = "live";
  } cases[] = {
      {"gold", {}, 200, 0},  // many matches
      {"gold", {}, 200, 2300},     {"GOLD", "Cine", 200, 100},
      {"zeta", {}, 200, 0},  // few, with equal names
      {"zeta", {}, 5, 3},          {"zeta", "Adultos", 200, 0},
      {"zeta", {}, -1, 0, true},   {"zeta", {}, 200, 0, false, "movie"},
      {"eta", {}, 200, 0},                                   // three characters
      {"Gold 5", {}, 200, 20},     {"qxzj", {}, 200, 0},     // none
      {"qxzj", "Cine", 200, 400},  {"zeta", {}, 200, 5000},  // past the end
      {"go", {}, 200, 0},                                    // two characters scan as before
      {"go", "Noticias", 50, 900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search + " group " + c.group.value_or("-") + " offset " +
                 std::to_string(c.offset) + " " + c.type);
    OptInt playlist = c.all_playlists ? OptInt() : OptInt(big_);
    OptText group = c.group ? OptText(*c.group) : OptText();
    auto rows = db_list_channels(db(), playlist, group, c.search, c.type, c.limit, c.offset);
    ASSERT_OK(rows);
    std::vector<int64_t> ids;
    for (const auto& row : *rows) ids.push_back(row.id);
    EXPECT_EQ(ids, walked_ids(playlist, group, c.search, c.type, c.limit, c.offset));
  }
  // The fixture holds what the table claims.
  EXPECT_EQ(walked_ids(big_, std::nullopt, "gold", "live", -1, 0).size(), 2400u);
  // Of the 37 rows with "Zeta", those at 489, 2119, 3749 and 5379 end in 9 and so are movies,
  // which leaves 33 live.
  EXPECT_EQ(walked_ids(big_, std::nullopt, "zeta", "live", -1, 0).size(), 33u);
}

// Deep pages of a playlist's whole list start where the offset walk starts, across equal names
// and names equal but for their case, up to and past the end.
TEST_F(SearchPlanTest, DeepPagesHoldTheRowsOfTheOffsetWalk) {
  int64_t ties = add_playlist("ties");
  std::vector<ChannelIn> spelled;
  const char* spellings[] = {"canal", "CANAL", "Canal", "Canal 2", "canal 2"};
  // Each of the five spellings comes 8 times. The first three are equal under NOCASE, so 24 rows
  // are told apart by id alone, and an offset of 23 starts on the last of them.
  for (int i = 0; i < 40; ++i) spelled.push_back(live(spellings[i % 5], fmt::format("t{}", i)));
  ASSERT_OK(db_replace_playlist_contents(db(), ties, spelled, {}));
  // NOT INDEXED keeps SQLite from using any index on the table, so it has to sort the rows itself
  // and gives an answer that does not depend on the indexes under test.
  auto offset_walk = [&](int64_t playlist, std::string_view type, int64_t limit, int64_t offset) {
    auto stmt = db().prepare(
        "SELECT id FROM channels NOT INDEXED WHERE content_type = ?1 AND playlist_id = ?2 "
        "ORDER BY name COLLATE NOCASE, id LIMIT ?3 OFFSET ?4");
    EXPECT_TRUE(stmt.ok()) << stmt.error();
    std::vector<int64_t> ids;
    if (!stmt) return ids;
    EXPECT_TRUE(stmt->bind(1, type).ok());
    EXPECT_TRUE(stmt->bind(2, playlist).ok());
    EXPECT_TRUE(stmt->bind(3, limit).ok());
    EXPECT_TRUE(stmt->bind(4, offset).ok());
    for (;;) {
      auto row = stmt->step();
      EXPECT_TRUE(row.ok()) << row.error();
      if (!row || !*row) return ids;
      ids.push_back(*stmt->column_int(0));
    }
  };
  // The big playlist has 5,400 live rows, 6,000 less 600 movies: offset 5399 reaches the last one
  // and 5400 gives an empty page. No channel row there has the type "series", so that page is
  // empty too.
  struct Case {
    int64_t playlist, limit, offset;
    std::string type = "live";
  } cases[] = {
      {big_, 200, 1},
      {big_, 200, 200},
      {big_, 200, 2300},
      {big_, -1, 4000},
      {big_, 1, 5399},
      {big_, 200, 5399},
      {big_, 200, 5400},
      {big_, 200, 9000},  // the end
      {big_, 0, 600},
      {big_, 50, 250, "movie"},
      {big_, 200, 3, "series"},
      {ties, 200, 1},
      {ties, 5, 7},
      {ties, 200, 23},
      {ties, 3, 39},
      {ties, 200, -4},  // below 0 counts as 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.playlist) + " " + c.type + " limit " + std::to_string(c.limit) +
                 " offset " + std::to_string(c.offset));
    auto rows =
        db_list_channels(db(), c.playlist, std::nullopt, std::nullopt, c.type, c.limit, c.offset);
    ASSERT_OK(rows);
    std::vector<int64_t> ids;
    for (const auto& row : *rows) ids.push_back(row.id);
    EXPECT_EQ(ids, offset_walk(c.playlist, c.type, c.limit, c.offset));
  }
  // The fixture holds what the table claims: equal names, and names that differ in case only.
  EXPECT_GT(scalar("SELECT COUNT(*) FROM (SELECT name FROM channels GROUP BY name "
                   "HAVING COUNT(*) > 1)"),
            100);
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT name) FROM channels WHERE playlist_id = " +
                   std::to_string(ties) + " AND name LIKE 'canal'"),
            3);
}

TEST_F(SearchPlanTest, FewMatchesAreLookedUpManyWalkTheSortIndex) {
  std::vector<std::string> statements;
  sqlite3_trace_v2(db().raw(), SQLITE_TRACE_STMT, remember_statement, &statements);
  ASSERT_OK(db_list_channels(db(), big_, std::nullopt, "zeta", "live", 200, 0));
  ASSERT_OK(db_list_channels(db(), big_, std::nullopt, "qxzj", "live", 200, 0));
  ASSERT_OK(db_list_channels(db(), big_, std::nullopt, "gold", "live", 200, 0));
  ASSERT_OK(db_list_series(db(), a_, std::nullopt, "serie", 200, 0));
  sqlite3_trace_v2(db().raw(), 0, nullptr, nullptr);
  std::vector<std::string> pages;
  // Keeps the statements that read a page, known by their first words; rfind at position 0 matches
  // the start of the text alone. Others that a list may run are passed over.
  for (const auto& sql : statements)
    if (sql.rfind("SELECT id,", 0) == 0) pages.push_back(sql);
  ASSERT_EQ(pages.size(), 4u);
  // Just "gold", with 3,000 matching names, is expected to walk the index; "zeta" has 37, "qxzj"
  // none and "serie" 3 in the series of both small playlists.
  const bool walks[] = {false, false, true, false};
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string joined;
    for (const auto& step : plan_of(pages[i])) joined += step + "; ";
    SCOPED_TRACE(pages[i] + "\n" + joined);
    // Both sort indexes have "_sort" in their names. A walk gives rows already in order, while
    // rows that are looked up by id must be sorted in a temporary B-tree, so exactly one of the
    // two signs should appear.
    EXPECT_EQ(joined.find("_sort") != std::string::npos, walks[i]);
    EXPECT_EQ(joined.find("TEMP B-TREE") == std::string::npos, walks[i]);
  }
}

TEST_F(BrowseTest, PagesWalkTheSortIndex) {
  // The statements the lists really run, as SQLite received them.
  std::vector<std::string> statements;
  sqlite3_trace_v2(db().raw(), SQLITE_TRACE_STMT, remember_statement, &statements);
  ASSERT_OK(db_list_channels(db(), a_, std::nullopt, std::nullopt, "live", 200, 0));
  ASSERT_OK(db_list_channels(db(), a_, std::nullopt, "ca", "live", 200, 0));
  ASSERT_OK(db_list_series(db(), a_, std::nullopt, std::nullopt, 200, 0));
  // The trace has to end before the plans are read: plan_of runs statements on the same
  // connection, and they would be added to the vector while the loop below goes through it.
  sqlite3_trace_v2(db().raw(), 0, nullptr, nullptr);
  ASSERT_EQ(statements.size(), 3u);
  const char* indexes[] = {"COVERING INDEX idx_channels_sort", "idx_channels_sort",
                           "idx_series_sort"};
  for (size_t i = 0; i < statements.size(); ++i) {
    std::string joined;
    for (const auto& step : plan_of(statements[i])) joined += step + "; ";
    EXPECT_NE(joined.find(indexes[i]), std::string::npos) << statements[i] << "\n" << joined;
    EXPECT_EQ(joined.find("TEMP B-TREE"), std::string::npos) << statements[i] << "\n" << joined;
  }
}

// A deep page of a playlist's whole list skips its offset on the narrow order index, then
// enters the page index at the row it found; filtered deep pages walk the page index as before.
TEST_F(BrowseTest, DeepPagesSkipOnTheOrderIndex) {
  std::vector<std::string> statements;
  sqlite3_trace_v2(db().raw(), SQLITE_TRACE_STMT, remember_statement, &statements);
  ASSERT_OK(db_list_channels(db(), a_, std::nullopt, std::nullopt, "live", 200, 3));
  ASSERT_OK(db_list_channels(db(), a_, "Deportes", std::nullopt, "live", 200, 1));
  ASSERT_OK(db_list_channels(db(), a_, std::nullopt, "ca", "live", 200, 1));
  sqlite3_trace_v2(db().raw(), 0, nullptr, nullptr);
  // Three calls give four statements: the unfiltered page takes two, one to skip and one to read,
  // and the filtered pages one each.
  ASSERT_EQ(statements.size(), 4u);
  // In the second plan name>? shows that the read enters the index at a name and does not count
  // its way there from the start of the playlist.
  const char* plans[] = {
      "COVERING INDEX idx_channels_order (playlist_id=? AND content_type=?)",
      "COVERING INDEX idx_channels_sort (playlist_id=? AND content_type=? AND name>?)",
      "COVERING INDEX idx_channels_sort (playlist_id=? AND content_type=?)",
      "COVERING INDEX idx_channels_sort (playlist_id=? AND content_type=?)",
  };
  for (size_t i = 0; i < statements.size(); ++i) {
    std::string joined;
    for (const auto& step : plan_of(statements[i])) joined += step + "; ";
    EXPECT_NE(joined.find(plans[i]), std::string::npos) << statements[i] << "\n" << joined;
    EXPECT_EQ(joined.find("TEMP B-TREE"), std::string::npos) << statements[i] << "\n" << joined;
  }
}

TEST_F(BrowseTest, CategoriesReadTheCategoryIndexAlone) {
  std::vector<std::string> statements;
  sqlite3_trace_v2(db().raw(), SQLITE_TRACE_STMT, remember_statement, &statements);
  ASSERT_OK(db_list_categories(db(), a_, "live"));
  ASSERT_OK(db_list_categories(db(), std::nullopt, "movie"));
  sqlite3_trace_v2(db().raw(), 0, nullptr, nullptr);
  ASSERT_EQ(statements.size(), 2u);
  for (const auto& sql : statements) {
    std::string joined;
    for (const auto& step : plan_of(sql)) joined += step + "; ";
    // COVERING means that SQLite takes all columns it needs from the index and does not read the
    // table's rows.
    EXPECT_NE(joined.find("COVERING INDEX idx_channels_category"), std::string::npos) << sql << "\n"
                                                                                      << joined;
  }
}

}  // namespace
}  // namespace lumora::store::testing
