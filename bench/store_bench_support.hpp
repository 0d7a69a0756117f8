// What the catalogue store benchmarks share: failing loudly, a fresh database file as set-up
// opens it, timing and printing a figure.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/store.hpp"

namespace lumora::bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "store_bench: %s\n", what.c_str());
  std::exit(1);
}

inline void check(const Status& status, const char* what) {
  if (!status.ok()) fail(std::string(what) + ": " + status.error());
}

// A fresh file opened as set-up opens it, at the current schema, with one playlist (id 1).
inline store::Database open_fresh(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  auto db = store::Database::open(path.string());
  if (!db) fail("open: " + db.error());
  check(db->execute_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"), "pragmas");
  check(store::db_migrate_schema(*db), "migrate");
  check(db->execute_batch("INSERT INTO playlists (id, name, kind) VALUES (1, 'bench', 'xtream')"),
        "playlist");
  return std::move(db).value();
}

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median time of runs calls of run.
template <class Run>
double median_ms(int runs, Run run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    run();
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

inline void print(const char* name, double value, const char* unit) {
  std::printf("bench %s %.3f %s\n", name, value, unit);
  std::fflush(stdout);
}

}  // namespace lumora::bench
