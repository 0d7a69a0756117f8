// The imports end to end through the real commands, from the fake provider on loopback into a
// fresh iptv.db: add_m3u_url of a generated 100,000-entry list (about 24 MB) and of the real
// playlist, and add_xtream of 300,000 live channels, 150,000 movies and 30,000 series, beside
// db_replace_playlist_contents of the same rows in the same run (the store's floor) and against
// the largest body the provider sent.
#include <malloc.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/queue_main_thread.hpp"
#include "commands/dispatcher.hpp"
#include "common/json.hpp"
#include "store/store.hpp"
#include "support/fake_provider.hpp"

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;

constexpr int kM3uEntries = 100'000;
constexpr int kTinyEntries = 1'000'000;  // the most entries a list may hold
constexpr int kLive = 300'000;
constexpr int kMovies = 150'000;
constexpr int kSeries = 30'000;
constexpr int kRealRuns = 5;    // the median is reported
constexpr int kXtreamRuns = 5;  // the median is reported

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "import_bench: %s\n", what.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident set since the last reset, in MiB (VmHWM). The reset first hands freed memory
// back, so what an earlier run of the same figure left in the heap does not count.
void reset_peak_rss() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}
double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// A fresh iptv.db opened as set-up opens it.
store::Database open_fresh(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  auto db = store::Database::open(path.string());
  if (!db) fail("open: " + db.error());
  Status pragmas = db->execute_batch("PRAGMA journal_mode = 'WAL'; PRAGMA foreign_keys = 'ON';");
  if (!pragmas) fail("pragmas: " + pragmas.error());
  Status migrated = store::db_migrate_schema(*db);
  if (!migrated) fail("migrate: " + migrated.error());
  return std::move(db).value();
}

class WaitingResolver final : public app::Resolver {
 public:
  std::pair<bool, std::string> wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return reply_.has_value(); });
    return *reply_;
  }

 protected:
  void deliver(bool ok, JsonText json) override {
    {
      std::lock_guard lock(mutex_);
      reply_.emplace(ok, json.str());
    }
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<std::pair<bool, std::string>> reply_;
};

// The application state of one figure: a fresh database, a memory vault, the runtime.
std::unique_ptr<app::AppState> make_app(const std::filesystem::path& db_path) {
  auto state = std::make_unique<app::AppState>();
  state->data_folder = db_path.parent_path();
  state->db = std::make_shared<app::DbState>(open_fresh(db_path));
  state->vault =
      std::make_shared<store::PasswordVault>(std::make_shared<store::MemoryVaultBackend>());
  state->playback.main_thread = std::make_shared<app::QueueMainThread>();
  return state;
}

// When each stage began, from the progress messages.
struct StageTimes {
  std::mutex mutex;
  std::vector<std::pair<std::string, Clock::time_point>> starts;
};

// Dispatches command with args and waits for its reply; the reply's JSON value. Each stage's
// time goes to standard error.
Json call(app::AppState& state, const std::string& command, Json args) {
  args["onProgress"] = Json{{"__channel__", "1"}};
  auto resolver = std::make_shared<WaitingResolver>();
  auto stages = std::make_shared<StageTimes>();
  app::CommandCall command_call;
  command_call.command = command;
  command_call.body = std::move(args);
  command_call.window = "main";
  command_call.resolver = resolver;
  command_call.send_channel = [stages](const std::string&, std::string message) {
    std::string stage = Json::parse(message)["stage"].get<std::string>();
    std::lock_guard lock(stages->mutex);
    if (stages->starts.empty() || stages->starts.back().first != stage)
      stages->starts.emplace_back(std::move(stage), Clock::now());
  };
  if (!commands::dispatch_command(state, std::move(command_call))) fail("no command " + command);
  auto [ok, json] = resolver->wait();
  const auto end = Clock::now();
  if (!ok) fail(command + " failed: " + json);
  std::lock_guard lock(stages->mutex);
  std::string line;
  for (size_t i = 0; i < stages->starts.size(); ++i) {
    auto until = i + 1 < stages->starts.size() ? stages->starts[i + 1].second : end;
    char piece[96];
    std::snprintf(piece, sizeof piece, " %s %.3f s", stages->starts[i].first.c_str(),
                  std::chrono::duration<double>(until - stages->starts[i].second).count());
    line += piece;
  }
  std::fprintf(stderr, "import_bench: %s stages:%s\n", command.c_str(), line.c_str());
  return Json::parse(json);
}

struct Figure {
  double seconds = 0;
  double peak_mib = 0;
};

// One add into a fresh database, with the peak resident set while it ran.
Figure timed_add(const std::filesystem::path& dir, const std::string& command, const Json& args,
                 int64_t expected_count) {
  auto state = make_app(dir / "iptv.db");
  reset_peak_rss();
  auto start = Clock::now();
  Json summary = call(*state, command, args);
  Figure figure{seconds_since(start), peak_rss_mib()};
  if (summary["channel_count"] != expected_count)
    fail(command + " stored " + summary["channel_count"].dump() + " channels, not " +
         std::to_string(expected_count));
  return figure;
}

void print(const std::string& name, double value, const char* unit) {
  std::printf("bench %s %.3f %s\n", name.c_str(), value, unit);
  std::fflush(stdout);
}

// The whole content of playlist 1 as the store holds it, in its order.
std::pair<std::vector<store::ChannelIn>, std::vector<store::SeriesIn>> stored_content(
    store::Database& db) {
  std::vector<store::ChannelIn> channels;
  std::vector<store::SeriesIn> series;
  auto stmt = db.prepare(
      "SELECT name, url, logo, group_title, tvg_id, content_type FROM channels ORDER BY id");
  if (!stmt) fail(stmt.error());
  while (stmt->step().value()) {
    channels.push_back({stmt->column_text(0).value(), stmt->column_text(1).value(),
                        stmt->column_opt_text(2).value(), stmt->column_opt_text(3).value(),
                        stmt->column_opt_text(4).value(), stmt->column_text(5).value()});
  }
  auto rows = db.prepare("SELECT series_id, name, cover, group_title FROM series ORDER BY id");
  if (!rows) fail(rows.error());
  while (rows->step().value()) {
    series.push_back({rows->column_int(0).value(), rows->column_text(1).value(),
                      rows->column_opt_text(2).value(), rows->column_opt_text(3).value()});
  }
  return {std::move(channels), std::move(series)};
}

void bench_m3u100k(const testnet::FakeProvider& fake, const std::filesystem::path& dir) {
  const std::string target = "/m3u/list.m3u?entries=" + std::to_string(kM3uEntries);
  // The provider generates the list on its first request and serves it from a file afterwards.
  testnet::LoopbackReply warm = testnet::loopback_request("127.0.0.1", fake.port(), "GET", target,
                                                          {}, std::chrono::minutes(5));
  if (warm.status != 200) fail("the generated list did not arrive");
  const double body_mib = static_cast<double>(warm.body.size()) / (1024.0 * 1024.0);
  std::fprintf(stderr, "import_bench: generated list of %d entries, %.1f MB\n", kM3uEntries,
               static_cast<double>(warm.body.size()) / 1e6);
  warm = {};
  Figure m3u = timed_add(dir, "add_m3u_url", Json{{"name", "Lista"}, {"url", fake.url(target)}},
                         kM3uEntries);
  print("import.m3u100k", m3u.seconds, "s");
  std::printf("bench import.m3u100k.peak_rss %.1f MiB ratio %.2f vs body\n", m3u.peak_mib,
              m3u.peak_mib / body_mib);
}

void bench_m3u_real(const testnet::FakeProvider& fake, const std::filesystem::path& dir) {
  const std::filesystem::path real = testnet::source_path("../shared/data/free-tv-playlist.m3u8");
  if (!std::filesystem::exists(real)) {
    std::fprintf(stderr,
                 "import_bench: %s is absent (the real playlist lives beside the repository, in "
                 "the workspace's shared/data): no import.m3u_real figure\n",
                 real.c_str());
    return;
  }
  std::vector<Figure> runs;
  for (int run = 0; run < kRealRuns; ++run)
    runs.push_back(timed_add(dir, "add_m3u_url",
                             Json{{"name", "Free TV"}, {"url", fake.url("/m3u/real.m3u8")}}, 2059));
  const double peak = runs.front().peak_mib;  // the process's first: nothing held before it
  std::sort(runs.begin(), runs.end(),
            [](const Figure& a, const Figure& b) { return a.seconds < b.seconds; });
  print("import.m3u_real", runs[runs.size() / 2].seconds, "s");
  const double body_mib = static_cast<double>(std::filesystem::file_size(real)) / (1024.0 * 1024.0);
  std::printf("bench import.m3u_real.peak_rss %.1f MiB ratio %.2f vs body\n", peak,
              peak / body_mib);
}

// The cheapest entry a list can carry ("#EXTINF:,\nh\n"), gzip-compressed, at the most entries a
// list may hold: what the import keeps per entry, against the decoded body and per entry.
void bench_m3u_tiny(const testnet::FakeProvider& fake, const std::filesystem::path& dir) {
  const std::string target = "/m3u/tiny.m3u?entries=" + std::to_string(kTinyEntries) + "&gzip=1";
  const double decoded_mib = 12.0 * kTinyEntries / (1024.0 * 1024.0);
  reset_peak_rss();
  const double before_mib = peak_rss_mib();
  Figure tiny = timed_add(dir, "add_m3u_url", Json{{"name", "Diminuta"}, {"url", fake.url(target)}},
                          kTinyEntries);
  print("import.m3u_tiny1m", tiny.seconds, "s");
  std::printf("bench import.m3u_tiny1m.peak_rss %.1f MiB ratio %.2f vs decoded-body\n",
              tiny.peak_mib, tiny.peak_mib / decoded_mib);
  print("import.m3u_tiny1m.bytes_per_entry",
        (tiny.peak_mib - before_mib) * 1024.0 * 1024.0 / kTinyEntries, "B");
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void bench_xtream(const testnet::FakeProvider& fake, const std::filesystem::path& dir) {
  if (!fake.catalogue(Json{{"live", kLive}, {"vod", kMovies}, {"series", kSeries}, {"warm", true}}))
    fail("the provider did not generate its catalogue");
  Json bodies = fake.control("GET", "/__fake/bodies");
  double largest = 0;
  for (const auto& [action, bytes] : bodies.items())
    largest = std::max(largest, bytes.get<double>() / (1024.0 * 1024.0));
  std::fprintf(stderr, "import_bench: provider lists %s\n", bodies.dump().c_str());
  const Json args{{"name", "Proveedor"},
                  {"server", fake.server()},
                  {"username", fake.user()},
                  {"password", fake.password()}};

  // Imports and the store's replacement of the same rows take turns, so a load that comes and
  // goes on the machine weighs on both; the ratio is the median of the pairs' ratios.
  std::vector<double> imports, floors, ratios;
  double peak = 0;
  std::pair<std::vector<store::ChannelIn>, std::vector<store::SeriesIn>> content;
  for (int run = 0; run < kXtreamRuns; ++run) {
    auto state = make_app(dir / "iptv.db");
    reset_peak_rss();
    auto start = Clock::now();
    Json summary = call(*state, "add_xtream", args);
    imports.push_back(seconds_since(start));
    if (run == 0) peak = peak_rss_mib();  // the process's first: nothing held before it
    if (summary["channel_count"] != kLive + kMovies)
      fail("add_xtream stored " + summary["channel_count"].dump() + " channels");
    if (run == 0)
      content = state->db->with_db([](store::Database& db) { return stored_content(db); });
    state.reset();

    store::Database floor_db = open_fresh(dir / "floor.db");
    Status row = floor_db.execute_batch(
        "INSERT INTO playlists (id, name, kind) VALUES (1, 'bench', 'xtream')");
    if (!row) fail(row.error());
    start = Clock::now();
    Status replaced =
        store::db_replace_playlist_contents(floor_db, 1, content.first, content.second);
    floors.push_back(seconds_since(start));
    if (!replaced) fail("replace: " + replaced.error());
    ratios.push_back(imports.back() / floors.back());
    std::fprintf(stderr, "import_bench: add_xtream %.3f s, db_replace_playlist_contents %.3f s\n",
                 imports.back(), floors.back());
  }
  const double import_seconds = median(imports);
  const double floor_seconds = median(floors);
  // Each import against the replacement right after it: a load that drifts over the minutes of
  // the runs weighs on both sides of each pair alike.
  std::printf("bench import.xtream %.3f s ratio %.3f vs db_replace_playlist_contents\n",
              import_seconds, median(ratios));
  print("import.xtream.store_replace", floor_seconds, "s");
  std::printf("bench import.xtream.peak_rss %.1f MiB ratio %.2f vs largest-body\n", peak,
              peak / largest);
  std::fflush(stdout);
}

// Runs phase in a child process of its own, so each peak is that of a process that has held
// nothing else (freed memory stays with a process that held it).
template <class Phase>
void in_child(const char* name, Phase phase) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    phase();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail(std::string(name) + " failed");
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  const std::filesystem::path dir(pattern);
  {
    testnet::FakeProvider fake;
    if (!fake.ready()) fail("the fake provider did not start");
    in_child("import.m3u100k", [&] { bench_m3u100k(fake, dir); });
    in_child("import.m3u_real", [&] { bench_m3u_real(fake, dir); });
    in_child("import.m3u_tiny1m", [&] { bench_m3u_tiny(fake, dir); });
    in_child("import.xtream", [&] { bench_xtream(fake, dir); });
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
