// Diagnostics figures: masking page text of 1 MiB and 4 MiB, lines as the page logs them (stream
// addresses, JSON with passwords, proxy URLs). The ratio of the two shows the masking is linear
// (about 4); a quadratic one gives about 16.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "diag/redact.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMiB = 1024 * 1024;
constexpr int kRuns = 5;

const char* const kLines[] = {
    "[ui] 12:00:01 loaded 200 channels, page 3 of 9\n",
    "[player] open http://provider.example:8080/live/user/pass/123456.ts\n",
    "[api] login {\"username\":\"u\",\"password\":\"qu\\\"ote's\",\"type\":\"xtream\"}\n",
    "[net] proxy socks5://alice:s3cret@10.0.0.1:1080 up\n",
    "[net] GET /player_api.php?username=u&password=p&action=get_live_streams 200\n",
    "[ui] settings saved: password = 'hunter2' theme=dark\n",
    "[player] /movie/bob/it's/99.mkv buffering 35%\n",
};

std::string page_text(size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (size_t i = 0; text.size() < bytes; ++i) text += kLines[i % std::size(kLines)];
  return text;
}

double median_ms(const std::string& text) {
  std::vector<double> times;
  size_t sink = 0;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    sink += lumora::diag::redact_secrets(text).size();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  if (sink == 0) std::fprintf(stderr, "diag_bench: empty output\n");
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  double one = median_ms(page_text(kMiB));
  double four = median_ms(page_text(4 * kMiB));
  std::printf("bench diag.redact.1mib %.3f ms\n", one);
  std::printf("bench diag.redact.4mib %.3f ms ratio %.3f vs diag.redact.1mib\n", four, four / one);
  return 0;
}
