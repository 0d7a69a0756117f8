// Catalogue store figures on a generated catalogue of 500,000 channels and 50,000 series:
// the whole replacement against SQLite's own insert loop, the list pages the page asks for, and
// the slowest list page the command answers while a save of 300,000 rows holds the writer.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "commands/dispatcher.hpp"
#include "store/store.hpp"
#include "store_bench_support.hpp"

namespace {

using namespace lumora;
using namespace lumora::store;
using namespace lumora::bench;

// Channels 0 to 399,999 are live and the next 100,000 are movies, so the live filter of the page
// queries selects 400,000 of 500,000 rows.
constexpr int kLiveChannels = 400'000;
constexpr int kMovies = 100'000;
constexpr int kSeries = 50'000;
constexpr int kPageRows = 200;
constexpr int kPageRuns = 60;
// Must not exceed the channels generated, because read_during_save copies this many from the
// front. At 300,000 it stays within the live part, so the rows saved are live.
constexpr int kSavedRows = 300'000;
// About one name in ten carries this word; no other word of the vocabulary contains it.
constexpr const char* kCommonWord = "Gold";
// The chance per name, not an exact quota. main counts the real share with a full-text query and
// notes it on standard error.
constexpr double kCommonWordShare = 0.10;
// The lower-case form of kCommonWord, so the two change together. main also splices it into SQL
// text between quotes, so it must hold no quote character.
constexpr const char* kCommonSearch = "gold";
constexpr const char* kMissingSearch = "qxzj";
// Found inside several words, such as Deportes and Series, so this two-letter search has many
// hits.
constexpr const char* kShortSearch = "es";
constexpr const char* kShortMissingSearch = "qx";  // every name is read and folded

// Words of channel and movie names as providers write them.
const char* const kWords[] = {
    "Canal",     "Deportes", "Noticias", "Cine",     "Series",  "Infantil", "Música",    "Sport",
    "News",      "Movies",   "Kids",     "Family",   "Action",  "Drama",    "Comedia",   "Terror",
    "Historia",  "Viajes",   "Cocina",   "Futbol",   "Tenis",   "Motor",    "Premium",   "Total",
    "Uno",       "Dos",      "Tres",     "Max",      "Star",    "Fox",      "Discovery", "Nat",
    "Geo",       "Animal",   "Planet",   "Hogar",    "Latino",  "Mundo",    "España",    "México",
    "Argentina", "Chile",    "Colombia", "Perú",     "Classic", "Retro",    "Vida",      "Luz",
    "Sol",       "Mar",      "Tierra",   "Ciudad",   "Radio",   "TV",       "Club",      "Liga",
    "Copa",      "Arena",    "Zona",     "Estrella", "Noche",   "Día",      "Amor",      "Guerra",
    "Paz",       "Rojo",     "Azul",     "Verde",    "Negro",   "Blanco",   "Rey",       "Reina",
    "Caballero", "Dragón",   "Lobo",     "Tigre",    "Águila",  "Río",      "Monte",     "Isla",
    "Capital",   "Central",  "Norte",    "Sur",      "Este",    "Oeste",    "Prime",     "Extra",
};
// Repeated empty entries act as weights: three of the eight slots leave the name without a tag.
const char* const kTags[] = {"", "", "", " HD", " FHD", " 4K", " SD", " +1"};
const char* const kPrefixes[] = {"ES: ", "MX: ", "AR: ", "US: ", "", "", "", "VIP | "};

// Each draw comes from one seeded generator, so the seed and the order of calls decide the whole
// catalogue. An added or removed draw changes what comes after it, and figures from before and
// after no longer rest on the same rows.
class NameMaker {
 public:
  explicit NameMaker(uint32_t seed) : rng_(seed) {}
  std::string next() {
    std::string name = pick(kPrefixes);
    // The remainder is 0 to 2, so a name gets one to three words.
    int words = 1 + static_cast<int>(rng_() % 3);
    for (int i = 0; i < words; ++i) {
      if (i) name += ' ';
      name += pick(kWords);
    }
    // The share is drawn for each name, whether or not the word is then added. A finished name may
    // read "ES: Canal Luz Gold 417 HD".
    if (share_(rng_) < kCommonWordShare) {
      name += ' ';
      name += kCommonWord;
    }
    name += ' ';
    name += std::to_string(rng_() % 1000);
    name += pick(kTags);
    return name;
  }
  uint32_t number() { return rng_(); }

 private:
  template <size_t N>
  const char* pick(const char* const (&list)[N]) {
    // N is deduced from the array, so a list can grow without a count to keep in step, and the
    // remainder stays within 0 to N - 1.
    return list[rng_() % N];
  }
  std::mt19937 rng_;
  std::uniform_real_distribution<double> share_{0.0, 1.0};
};

// One catalogue feeds the bare insert, the timed replacement and the save under load, so their
// figures rest on the same rows. It has to outlive the bare insert, which binds its strings
// without copying them.
struct Catalogue {
  std::vector<ChannelIn> channels;
  std::vector<SeriesIn> series;
};

Catalogue make_catalogue() {
  NameMaker names(20240611);
  Catalogue catalogue;
  catalogue.channels.reserve(kLiveChannels + kMovies);
  for (int i = 0; i < kLiveChannels + kMovies; ++i) {
    bool is_movie = i >= kLiveChannels;
    // Ids run from 100000 to 599999, so they are unique and all six digits long. Index 400,000,
    // the first movie, gets 500000 and a .mkv address.
    std::string id = std::to_string(100000 + i);
    ChannelIn channel;
    channel.name = names.next();
    channel.url = "http://provider.example:8080/" + std::string(is_movie ? "movie" : "live") +
                  "/user/pass/" + id + (is_movie ? ".mkv" : ".ts");
    channel.logo = "http://provider.example/logos/" + id + ".png";
    // 88 words with 40 numbers give up to 3,520 group titles, or about 142 channels to a group.
    channel.group_title = std::string(kWords[names.number() % std::size(kWords)]) + " " +
                          std::to_string(names.number() % 40);
    // Movies leave this empty, which the bare insert stores as NULL.
    if (!is_movie) channel.tvg_id = "ch" + id + ".tv";
    channel.content_type = is_movie ? "movie" : "live";
    catalogue.channels.push_back(std::move(channel));
  }
  catalogue.series.reserve(kSeries);
  for (int i = 0; i < kSeries; ++i) {
    SeriesIn item;
    item.series_id = 5000 + i;
    item.name = names.next();
    item.cover = "http://provider.example/covers/" + std::to_string(item.series_id) + ".jpg";
    item.group_title = std::string("Series ") + kWords[names.number() % std::size(kWords)];
    catalogue.series.push_back(std::move(item));
  }
  return catalogue;
}

// Peak resident set since the last reset, in MiB (VmHWM).
void reset_peak_rss() {
  // Writing 5 here makes Linux lower the peak to what is resident now. Memory already held, such
  // as the catalogue, therefore still counts in the next reading.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}
double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters long. stod skips the blanks after it and stops at the unit, so
    // 204800 kB gives 200 MiB.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  // Reached when the status has no such line or cannot be read, so a peak of 0 means not measured.
  return 0.0;
}

// SQLite's own limit: the same rows through one prepared statement per table, one transaction.
double bare_insert_ms(sqlite3* db, const Catalogue& catalogue) {
  // The clock runs from before BEGIN until after COMMIT, so preparing the statements and
  // committing count too.
  auto start = Clock::now();
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  };
  // Binds in place: the catalogue outlives every step.
  auto text = [](sqlite3_stmt* stmt, int index, const std::string& value) {
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  };
  auto opt_text = [&](sqlite3_stmt* stmt, int index, const std::optional<std::string>& value) {
    // An absent value becomes NULL, not an empty string.
    if (value)
      sqlite3_bind_text(stmt, index, value->data(), static_cast<int>(value->size()), SQLITE_STATIC);
    else
      sqlite3_bind_null(stmt, index);
  };
  // One transaction around all rows. Without it each insert would commit by itself, and the figure
  // would mostly measure commits.
  exec("BEGIN");
  sqlite3_stmt* channels = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO channels (playlist_id, name, url, logo, group_title, tvg_id, "
                     "content_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     -1, &channels, nullptr);
  for (const auto& c : catalogue.channels) {
    // Playlist 1 is the row that open_fresh inserts.
    sqlite3_bind_int64(channels, 1, 1);
    text(channels, 2, c.name);
    text(channels, 3, c.url);
    opt_text(channels, 4, c.logo);
    opt_text(channels, 5, c.group_title);
    opt_text(channels, 6, c.tvg_id);
    text(channels, 7, c.content_type);
    if (sqlite3_step(channels) != SQLITE_DONE) fail(sqlite3_errmsg(db));
    // SQLite refuses new bindings on a stepped statement until it is reset. The reset keeps the
    // old bindings, which is why absent values are bound to NULL explicitly: otherwise the
    // previous row's value would be stored again.
    sqlite3_reset(channels);
  }
  sqlite3_finalize(channels);
  sqlite3_stmt* series = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO series (playlist_id, series_id, name, cover, group_title) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     -1, &series, nullptr);
  for (const auto& s : catalogue.series) {
    sqlite3_bind_int64(series, 1, 1);
    sqlite3_bind_int64(series, 2, s.series_id);
    text(series, 3, s.name);
    opt_text(series, 4, s.cover);
    opt_text(series, 5, s.group_title);
    if (sqlite3_step(series) != SQLITE_DONE) fail(sqlite3_errmsg(db));
    sqlite3_reset(series);
  }
  sqlite3_finalize(series);
  exec("COMMIT");
  return ms_since(start);
}

// Trace callback: copies the text of the statement being started, with its placeholders left as
// they are, into the string passed as context. Each call overwrites the last, so the string ends
// up with the latest statement.
int remember_statement(unsigned, void* context, void* stmt, void*) {
  *static_cast<std::string*>(context) = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  return 0;
}

// Warns when a page statement does not walk the sort index.
void check_page_plan(Database& db) {
  std::string sql;
  sqlite3_trace_v2(db.raw(), SQLITE_TRACE_STMT, remember_statement, &sql);
  auto page = db_list_channels(db, 1, std::nullopt, std::nullopt, "live", kPageRows, 0);
  // Tracing stops before the plan query runs. Left on, it would overwrite sql with the text of the
  // plan query, and after the return it would write to a string that is gone.
  sqlite3_trace_v2(db.raw(), 0, nullptr, nullptr);
  if (!page) fail("page: " + page.error());
  // The plan is reported without running the query, so placeholders in the traced text can stay
  // unbound.
  auto plan = db.prepare("EXPLAIN QUERY PLAN " + sql);
  if (!plan) fail("plan: " + plan.error());
  std::string details;
  while (true) {
    auto row = plan->step();
    if (!row || !*row) break;
    // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step.
    details += plan->column_text(3).value() + "; ";
  }
  // Both tests are needed: a plan can name the index and still sort its rows in a temporary
  // B-tree. A miss only prints a warning, and the figures are still taken.
  if (details.find("idx_channels_sort") == std::string::npos ||
      details.find("TEMP B-TREE") != std::string::npos) {
    std::fprintf(stderr, "store_bench: page query does not use idx_channels_sort: %s\n",
                 details.c_str());
  }
}

// Waits for one call's reply.
class WaitedReply final : public app::Resolver {
 public:
  bool wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a reply delivered before this wait begins, as well as spurious
    // wake-ups.
    done_.wait(lock, [&] { return done_flag_; });
    return ok_;
  }

 protected:
  void deliver(bool ok, JsonText) override {
    // Result and flag change under one lock, so a woken waiter sees both. The reply's JSON is
    // dropped, since only success and timing matter here.
    std::lock_guard lock(mutex_);
    ok_ = ok;
    done_flag_ = true;
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool done_flag_ = false;
  bool ok_ = false;
};

// Each list_channels first page asked for through the dispatcher, one after another, while
// going() holds: when it was asked for (ms from the start) and how long its reply took.
template <class Going>
std::vector<std::pair<double, double>> read_pages_while(app::AppState& app, Going going) {
  std::vector<std::pair<double, double>> reads;
  const Json args = {{"playlistId", 1},       {"group", nullptr},   {"search", nullptr},
                     {"contentType", "live"}, {"limit", kPageRows}, {"offset", 0}};
  auto began = Clock::now();
  while (going()) {
    // A new reply for each call, because done_flag_ is never cleared and a reused one would return
    // at once.
    auto reply = std::make_shared<WaitedReply>();
    app::CommandCall call;
    call.command = "list_channels";
    call.body = args;
    call.window = "main";
    call.resolver = reply;
    // Taken after the call is built, so the time covers the dispatch and the wait for the reply.
    auto start = Clock::now();
    commands::dispatch_command(app, std::move(call));
    if (!reply->wait()) fail("list_channels failed");
    // A read asked for while going() held counts, however late its reply comes.
    reads.emplace_back(std::chrono::duration<double, std::milli>(start - began).count(),
                       ms_since(start));
  }
  // slowest_of indexes into the list and dereferences its maximum, so an empty list must not reach
  // it.
  if (reads.empty()) fail("no read");
  return reads;
}

// The slowest of reads, with their spread on standard error.
double slowest_of(const std::vector<std::pair<double, double>>& reads, const char* what) {
  // The lengths are sorted in a copy, and reads keeps each length paired with the moment its page
  // was asked for.
  std::vector<double> lengths;
  for (const auto& read : reads) lengths.push_back(read.second);
  std::sort(lengths.begin(), lengths.end());
  auto slowest = std::max_element(reads.begin(), reads.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; });
  // The indices stay below the size for any list that is not empty: with 200 reads the median is
  // entry 100 and p99 entry 198.
  std::fprintf(stderr,
               "store_bench: %zu list pages %s: median %.3f ms, p99 %.3f ms, slowest %.3f ms "
               "asked for %.1f s in\n",
               reads.size(), what, lengths[lengths.size() / 2], lengths[lengths.size() * 99 / 100],
               slowest->second, slowest->first / 1000.0);
  return slowest->second;
}

// The slowest first page of list_channels through the dispatcher while
// db_replace_playlist_contents saves 300,000 rows under the writer's lock, and, as its anchor,
// the slowest of the same reads for 3 s without a save.
void read_during_save(const std::filesystem::path& path, const Catalogue& catalogue) {
  app::AppState app;
  auto writer = Database::open(path.string());
  auto reader = Database::open_reader(path.string());
  if (!writer || !reader) fail("open for the save");
  // Foreign keys are a setting of each connection, so they are switched on again here. WAL mode,
  // set by open_fresh, is kept in the database file.
  check(writer->execute_batch("PRAGMA foreign_keys = ON;"), "pragmas");
  app.db = std::make_shared<app::DbState>(std::move(writer).value(), std::move(reader).value());

  // The anchor is measured first, on the same connections and before the save thread exists.
  auto idle_end = Clock::now() + std::chrono::seconds(3);
  double idle =
      slowest_of(read_pages_while(app, [&] { return Clock::now() < idle_end; }), "without a save");

  // Copied before save_start is taken, so the copy is not part of the save's time.
  std::vector<ChannelIn> saved(catalogue.channels.begin(), catalogue.channels.begin() + kSavedRows);
  // Set by the save thread and polled by the reading loop, hence atomic. It starts as true so that
  // reading can begin before the thread is scheduled.
  std::atomic<bool> saving{true};
  auto save_start = Clock::now();
  std::thread save([&] {
    Status status = app.db->with_db([&](Database& db) {
      return db_replace_playlist_contents(db, 1, saved, std::vector<SeriesIn>{});
    });
    saving = false;
    check(status, "save");
  });
  auto reads = read_pages_while(app, [&] { return saving.load(); });
  // The thread uses app, saved and saving by reference, so it must end before they go out of
  // scope.
  save.join();
  std::fprintf(stderr, "store_bench: the save of %d rows took %.1f s\n", kSavedRows,
               ms_since(save_start) / 1000.0);
  double slowest = slowest_of(reads, "during the save");
  // A slowest page of 6 ms during the save against 2 ms without one gives a ratio of 3. Figures go
  // to standard output and notes to standard error.
  std::printf("bench store.read_during_save %.3f ms ratio %.3f vs read-without-save\n", slowest,
              idle > 0 ? slowest / idle : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the writable buffer, and dir can be
  // built only afterwards.
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  std::filesystem::path dir(pattern);

  Catalogue catalogue = make_catalogue();
  // 550,000 rows in all; a replacement of 11 s would give 50,000 rows per second.
  const double rows = static_cast<double>(catalogue.channels.size() + catalogue.series.size());

  double bare_ms = 0.0;
  {
    // A file of its own, in a scope of its own, so this database is gone before the replacement is
    // timed.
    Database bare = open_fresh(dir / "bare.db");
    bare_ms = bare_insert_ms(bare.raw(), catalogue);
  }
  Database db = open_fresh(dir / "iptv.db");
  reset_peak_rss();
  auto start = Clock::now();
  check(db_replace_playlist_contents(db, 1, catalogue.channels, catalogue.series), "replace");
  double replace_ms = ms_since(start);
  // Read before the page queries, so that their memory cannot raise the peak.
  double peak_mib = peak_rss_mib();

  std::printf("bench store.replace %.3f s ratio %.3f vs bare-sqlite-insert\n", replace_ms / 1000.0,
              replace_ms / bare_ms);
  std::fflush(stdout);
  print("store.replace.rows_per_s", rows / (replace_ms / 1000.0), "rows/s");
  print("store.replace.peak_rss", peak_mib, "MiB");
  print("store.replace.bare", bare_ms / 1000.0, "s");

  check_page_plan(db);
  auto page = [&](OptText search, int64_t offset) {
    // The search and offset are copied because they are parameters of the outer call, which has
    // returned by the time median_ms runs the closure.
    return [&db, search, offset] {
      auto rows = db_list_channels(db, 1, std::nullopt, search, "live", kPageRows, offset);
      if (!rows) fail("page: " + rows.error());
    };
  };
  print("store.page.first", median_ms(kPageRuns, page(std::nullopt, 0)), "ms");
  // 100,000 rows in, the 400,000 live channels still fill a whole page, so this differs from the
  // first page only in the rows skipped.
  print("store.page.offset100k", median_ms(kPageRuns, page(std::nullopt, 100'000)), "ms");
  print("store.search2", median_ms(kPageRuns, page(kShortSearch, 0)), "ms");
  // SQLite's own LIKE, which folds only ASCII, over the same rows: the anchor of the short scan.
  double like_ms = median_ms(kPageRuns, [&db] {
    auto stmt = db.prepare(
        "SELECT id, playlist_id, name, url, logo, group_title, tvg_id, content_type FROM channels "
        "WHERE content_type = 'live' AND playlist_id = 1 AND name LIKE '%qx%' "
        "ORDER BY name COLLATE NOCASE LIMIT 200");
    if (!stmt) fail("like: " + stmt.error());
    check(stmt->run(), "like");
  });
  double scan_ms = median_ms(kPageRuns, page(kShortMissingSearch, 0));
  std::printf("bench store.search2.none %.3f ms ratio %.3f vs sqlite-like\n", scan_ms,
              scan_ms / like_ms);
  std::fflush(stdout);
  print("store.search4.common", median_ms(kPageRuns, page(kCommonSearch, 0)), "ms");
  print("store.search4.none", median_ms(kPageRuns, page(kMissingSearch, 0)), "ms");

  // The word is wrapped in double quotes to make it one full-text phrase, inside the single quotes
  // of the SQL literal.
  auto common =
      db_count_where(db, std::nullopt,
                     std::string("SELECT COUNT(*) FROM channels_fts WHERE channels_fts MATCH '\"") +
                         kCommonSearch + "\"'");
  if (common)
    std::fprintf(
        stderr, "store_bench: \"%s\" matches %.1f%% of the channels\n", kCommonSearch,
        100.0 * static_cast<double>(*common) / static_cast<double>(catalogue.channels.size()));

  { Database closing = std::move(db); }
  // Runs last because it replaces the contents of the database that the page figures were taken
  // on.
  read_during_save(dir / "iptv.db", catalogue);
  // With an error code, a failed clean-up is ignored instead of throwing after the figures are
  // printed.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
