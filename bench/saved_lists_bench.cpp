// Favourite and history lists on large playlists, where each saved item finds its catalogue row
// again by address (or series id): 200 saved channels spread over a 500,000-channel playlist and
// 200 saved series over 200,000 series, whose first tenth lists every address (series id) four
// times, and 1,000 favourites over 1,000,000 channels.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "store_bench_support.hpp"

namespace lumora::bench {
namespace {

using namespace store;

constexpr int64_t kChannels = 500'000;
constexpr int64_t kSeries = 200'000;
constexpr int64_t kSaved = 200;
constexpr int64_t kLargeChannels = 1'000'000;
constexpr int64_t kLargeSaved = 1'000;
// Rows that share one address (series id) in the first tenth of a list.
constexpr int64_t kCopies = 4;
constexpr int kRuns = 21;

// The address number of row `row` of a list of `rows`: the first tenth runs through each one
// kCopies times in a row, the rest has one each.
int64_t key_of(int64_t row, int64_t rows) {
  const int64_t shared = rows / 10;
  return row < shared ? row / kCopies : row - shared + shared / kCopies;
}

// The first row of the list that has address number key.
int64_t first_row_of(int64_t key, int64_t rows) {
  const int64_t shared = rows / 10;
  return key < shared / kCopies ? key * kCopies : key - shared / kCopies + shared;
}

// Saved item j of count lands on a row spread evenly over the list, now and then on a later
// copy of its address.
int64_t saved_row(int64_t j, int64_t count, int64_t rows) {
  return j * (rows / count) + j % kCopies;
}

std::string address(int64_t key) {
  return "http://provider.example:8080/live/user/pass/" + std::to_string(100000 + key) + ".ts";
}

std::vector<ChannelIn> make_channels(int64_t rows) {
  std::vector<ChannelIn> channels;
  channels.reserve(static_cast<size_t>(rows));
  for (int64_t row = 0; row < rows; ++row) {
    const int64_t key = key_of(row, rows);
    channels.push_back(ChannelIn{"Channel " + std::to_string(row), address(key),
                                 "http://provider.example/logos/" + std::to_string(key) + ".png",
                                 "Group " + std::to_string(row % 40),
                                 "ch" + std::to_string(key) + ".tv", "live"});
  }
  return channels;
}

std::vector<SeriesIn> make_series(int64_t rows) {
  std::vector<SeriesIn> series;
  series.reserve(static_cast<size_t>(rows));
  for (int64_t row = 0; row < rows; ++row) {
    const int64_t key = key_of(row, rows);
    series.push_back(SeriesIn{5000 + key, "Series " + std::to_string(row),
                              "http://provider.example/covers/" + std::to_string(key) + ".jpg",
                              "Series group " + std::to_string(row % 40)});
  }
  return series;
}

int64_t scalar(Database& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) fail(stmt.error());
  auto value = query_one(*stmt, [](Statement& row) { return row.column_int(0); });
  if (!value) fail(value.error());
  return *value;
}

// Saves count channels (and series, when series_rows) of playlist 1 as favourites and as
// watched, each saved later than the one before.
void save_items(Database& db, int64_t count, int64_t channel_rows, int64_t series_rows) {
  for (int64_t j = 0; j < count; ++j) {
    const std::string url = address(key_of(saved_row(j, count, channel_rows), channel_rows));
    FavoriteInput channel{1, "live", url, "Saved " + std::to_string(j), std::nullopt, url};
    check(db_add_favorite(db, channel), "favourite");
    check(db_add_history(db, channel), "history");
    if (series_rows == 0) continue;
    const int64_t series_id = 5000 + key_of(saved_row(j, count, series_rows), series_rows);
    FavoriteInput series{1,       "series",     std::to_string(series_id),
                         "Saved", std::nullopt, std::nullopt,
                         "group", series_id,    std::nullopt};
    check(db_add_favorite(db, series), "favourite series");
    check(db_add_history(db, series), "history series");
  }
  check(
      db.execute_batch("UPDATE favorites SET created_at = id; UPDATE history SET watched_at = id"),
      "times");
}

// Fails unless rows are the count saved items newest first, each with the lowest catalogue id of
// its address (series id) in a list of `rows` rows whose first id is first_id.
template <class Row>
void check_rows(const Result<std::vector<Row>>& listed, int64_t count, int64_t rows,
                int64_t first_id, const char* what) {
  if (!listed) fail(std::string(what) + ": " + listed.error());
  if (static_cast<int64_t>(listed->size()) != count) fail(std::string(what) + ": wrong count");
  for (int64_t j = 0; j < count; ++j) {
    const int64_t key = key_of(saved_row(count - 1 - j, count, rows), rows);
    if ((*listed)[static_cast<size_t>(j)].id != first_id + first_row_of(key, rows))
      fail(std::string(what) + ": wrong catalogue row for item " + std::to_string(j));
  }
}

// The four lists of 200 saved items over 500,000 channels and 200,000 series.
void lists_of_a_large_playlist(const std::filesystem::path& path) {
  Database db = open_fresh(path);
  check(db_replace_playlist_contents(db, 1, make_channels(kChannels), make_series(kSeries)),
        "catalogue");
  save_items(db, kSaved, kChannels, kSeries);
  const int64_t first_channel = scalar(db, "SELECT min(id) FROM channels");
  const int64_t first_series = scalar(db, "SELECT min(id) FROM series");
  check_rows(db_list_favorite_channels(db, "live", 1), kSaved, kChannels, first_channel,
             "favourites");
  check_rows(db_list_favorite_channels(db, "live", std::nullopt), kSaved, kChannels, first_channel,
             "favourites of every playlist");
  check_rows(db_list_history_channels(db, "live", 1, kHistoryListLimit), kSaved, kChannels,
             first_channel, "history");
  check_rows(db_list_favorite_series(db, 1), kSaved, kSeries, first_series, "favourite series");
  check_rows(db_list_history_series(db, std::nullopt, kHistoryListLimit), kSaved, kSeries,
             first_series, "history series");

  print("store.favorites.list",
        median_ms(kRuns, [&] { (void)db_list_favorite_channels(db, "live", 1); }), "ms");
  print("store.history.list",
        median_ms(kRuns, [&] { (void)db_list_history_channels(db, "live", 1, kHistoryListLimit); }),
        "ms");
  print("store.favorites.series", median_ms(kRuns, [&] { (void)db_list_favorite_series(db, 1); }),
        "ms");
  print("store.history.series",
        median_ms(kRuns, [&] { (void)db_list_history_series(db, 1, kHistoryListLimit); }), "ms");
}

// 1,000 favourites over 1,000,000 channels.
void favourites_of_a_huge_playlist(const std::filesystem::path& path) {
  Database db = open_fresh(path);
  check(db_replace_playlist_contents(db, 1, make_channels(kLargeChannels), {}), "catalogue");
  save_items(db, kLargeSaved, kLargeChannels, 0);
  check_rows(db_list_favorite_channels(db, "live", 1), kLargeSaved, kLargeChannels,
             scalar(db, "SELECT min(id) FROM channels"), "favourites");
  print("store.favorites.list_1000_of_1m",
        median_ms(kRuns, [&] { (void)db_list_favorite_channels(db, "live", 1); }), "ms");
}

}  // namespace
}  // namespace lumora::bench

int main() {
  using namespace lumora::bench;
  std::string pattern =
      (std::filesystem::temp_directory_path() / "lumora-bench-saved-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  std::filesystem::path dir(pattern);
  lists_of_a_large_playlist(dir / "large.db");
  favourites_of_a_huge_playlist(dir / "huge.db");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
