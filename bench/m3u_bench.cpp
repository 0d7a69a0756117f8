// The M3U parser on a generated 100,000-entry playlist (about 24 MB), side by side in the same
// run with the npm parsers iptv-playlist-parser and @iptv/playlist on the same file
// (bench/m3u-node, installed by scripts/install-deps); the ratio is to the fastest of them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "m3u/parser.hpp"
#include "support/net_fixtures.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEntries = 100'000;
// Timed runs of each npm parser and of each batch of ours, after a warm-up run; medians count.
constexpr int kRuns = 5;
const char* const kGroups[] = {"News",
                               "Sports",
                               "Movies",
                               "Kids",
                               "Music",
                               "Documentales",
                               "Series",
                               "Deportes \xE2\x93\x88",
                               "Cine en espa\xC3\xB1ol"};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "m3u_bench: %s\n", what.c_str());
  std::exit(1);
}

// A provider-style list: every entry with tvg-id, tvg-name, tvg-logo and a group (every
// seventh one through "#EXTGRP:" instead), a player option line on every tenth, CRLF line ends
// on a third of them.
std::string generate_playlist() {
  std::string text = "#EXTM3U x-tvg-url=\"http://127.0.0.1:8080/xmltv.php?username=bench\"\n";
  text.reserve(25'000'000);
  char line[512];
  for (int i = 0; i < kEntries; ++i) {
    const char* group = kGroups[i % std::size(kGroups)];
    const char* end = i % 3 == 0 ? "\r\n" : "\n";
    const bool extgrp = i % 7 == 0;
    int n = std::snprintf(line, sizeof line,
                          "#EXTINF:-1 tvg-id=\"channel%06d.bench\" tvg-name=\"Channel %d\" "
                          "tvg-logo=\"http://127.0.0.1:8080/logos/%04d/channel-%06d.png\"%s%s%s,"
                          "Channel %d %s HD%s",
                          i, i, i % 5000, i, extgrp ? "" : " group-title=\"", extgrp ? "" : group,
                          extgrp ? "" : "\"", i, group, end);
    text.append(line, static_cast<size_t>(n));
    if (extgrp) text.append("#EXTGRP:").append(group).append(end);
    if (i % 10 == 0) text.append("#EXTVLCOPT:http-user-agent=Lumoracast/1.0").append(end);
    n = std::snprintf(line, sizeof line,
                      "http://127.0.0.1:8080/live/bench-user/bench-password/%d.ts%s", i, end);
    text.append(line, static_cast<size_t>(n));
  }
  return text;
}

// Adds kRuns timings of the parser on text to times, after a warm-up run as the npm side has.
void time_parser(const std::string& text, std::vector<double>& times) {
  for (int run = -1; run < kRuns; ++run) {
    auto start = Clock::now();
    auto channels = lumora::m3u::parse_m3u(text);
    if (run >= 0) times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (channels.size() != kEntries)
      fail("parsed " + std::to_string(channels.size()) + " entries, not " +
           std::to_string(kEntries));
  }
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct NpmTime {
  std::string parser;
  double seconds = 0.0;
};

// The npm parsers' medians on the file, or none when Node or the packages are missing.
std::vector<NpmTime> npm_times(const std::filesystem::path& file) {
  const std::string dir = lumora::testnet::source_path("bench/m3u-node");
  if (!std::filesystem::exists(dir + "/node_modules/@iptv/playlist") ||
      !std::filesystem::exists(dir + "/node_modules/iptv-playlist-parser")) {
    std::fprintf(stderr, "m3u_bench: the npm parsers are not installed (scripts/install-deps)\n");
    return {};
  }
  lumora::testnet::Child node({"node", dir + "/parse.mjs", file.string(), std::to_string(kRuns)});
  std::vector<NpmTime> times;
  while (auto line = node.read_line(std::chrono::seconds(300))) {
    auto record = nlohmann::json::parse(*line, nullptr, false);
    if (!record.is_object() || !record.contains("parser")) continue;
    if (record.value("entries", 0) != kEntries)
      std::fprintf(stderr, "m3u_bench: %s found %d entries\n", record.value("parser", "?").c_str(),
                   record.value("entries", 0));
    times.push_back({record.value("parser", "?"), record.value("seconds", 0.0)});
  }
  if (times.empty()) std::fprintf(stderr, "m3u_bench: the npm parsers gave no figure\n");
  return times;
}

}  // namespace

int main() {
  const std::string text = generate_playlist();
  std::string pattern = (std::filesystem::temp_directory_path() / "lumora-m3u-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("mkdtemp");
  const std::filesystem::path dir(pattern);
  const std::filesystem::path file = dir / "playlist100k.m3u";
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  std::fprintf(stderr, "m3u_bench: %d entries, %.1f MB\n", kEntries,
               static_cast<double>(text.size()) / 1e6);

  // The parser's runs come before and after the npm ones, so a load that comes and goes on the
  // machine while the npm parsers run weighs on both sides; its median is over all of them.
  std::vector<double> times;
  time_parser(text, times);
  const std::vector<NpmTime> npm = npm_times(file);
  time_parser(text, times);
  const double ours = median(times);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  auto fastest = std::min_element(
      npm.begin(), npm.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
  if (fastest == npm.end() || ours <= 0.0) {
    std::printf("bench m3u.parse100k %.4f s\n", ours);
  } else {
    std::printf("bench m3u.parse100k %.4f s ratio %.1f vs %s\n", ours, fastest->seconds / ours,
                fastest->parser.c_str());
  }
  for (const NpmTime& time : npm)
    std::printf("bench m3u.parse100k.npm.%s %.4f s\n", time.parser.c_str(), time.seconds);
  return 0;
}
