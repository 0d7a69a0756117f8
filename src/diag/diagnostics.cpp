// The diagnostics report: a fixed heading, the log's last 400 lines and the page's log, masked.
#include "diag/diagnostics.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/fd_write.hpp"
#include "common/utf8.hpp"
#include "diag/redact.hpp"

namespace lumora::diag {
namespace {

constexpr std::string_view kProgramVersion = LUMORA_VERSION;
constexpr std::string_view kOsName = "linux";
#if defined(__x86_64__)
constexpr std::string_view kArchName = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchName = "aarch64";
#else
constexpr std::string_view kArchName = "unknown";
#endif
constexpr size_t kTailChunkBytes = size_t{64} * 1024;
constexpr mode_t kReportFileMode = 0600;

// RAII owner of a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly size bytes at offset into buf; false on any failure.
bool read_at(int fd, char* buf, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, buf, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Line feeds in data, not counting one in the very last byte (that ends the last line).
size_t count_line_breaks(std::string_view data) {
  size_t count = static_cast<size_t>(std::count(data.begin(), data.end(), '\n'));
  if (!data.empty() && data.back() == '\n') --count;
  return count;
}

}  // namespace

std::vector<std::string> read_log_tail(const std::filesystem::path& path, size_t max_lines) {
  std::vector<std::string> lines;
  if (max_lines == 0) return lines;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return lines;
  off_t end = ::lseek(fd.get(), 0, SEEK_END);
  if (end < 0) return lines;

  // Read backwards until the data holds more line feeds than wanted lines (so its first piece,
  // perhaps cut, is dropped) or the file's start. Cutting at a line feed never splits a UTF-8
  // sequence, so decoding line by line equals decoding the whole file.
  std::string data;
  off_t start = end;
  while (start > 0 && count_line_breaks(data) < max_lines) {
    size_t chunk = static_cast<size_t>(std::min<off_t>(start, kTailChunkBytes));
    start -= static_cast<off_t>(chunk);
    std::string block(chunk, '\0');
    if (!read_at(fd.get(), block.data(), chunk, start)) return {};
    data.insert(0, block);
  }

  std::vector<std::string_view> pieces;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t lf = data.find('\n', pos);
    size_t stop = lf == std::string::npos ? data.size() : lf;
    size_t line_end = stop;
    if (lf != std::string::npos && line_end > pos && data[line_end - 1] == '\r') --line_end;
    pieces.emplace_back(data.data() + pos, line_end - pos);
    pos = lf == std::string::npos ? data.size() : lf + 1;
  }
  size_t first = pieces.size() > max_lines ? pieces.size() - max_lines : 0;
  for (size_t i = first; i < pieces.size(); ++i) lines.push_back(common::to_valid_utf8(pieces[i]));
  return lines;
}

std::string compose_diagnostics_report(const std::vector<std::string>& log_lines,
                                       std::string_view frontend) {
  std::string report = "Lumoracast diagnostics\n";
  report += "os: " + std::string(kOsName) + "\n";
  report += "arch: " + std::string(kArchName) + "\n";
  report += "version: " + std::string(kProgramVersion) + "\n";
  report += "\n";
  report += "--- backend log (tail, sanitized) ---\n";
  for (size_t i = 0; i < log_lines.size(); ++i) {
    if (i > 0) report += '\n';
    report += redact_secrets(log_lines[i]);
  }
  report += "\n\n";
  report += "--- ui log ---\n";
  report += redact_secrets(frontend);
  report += "\n";
  return report;
}

Result<std::string> export_diagnostics(Logger& log, const std::filesystem::path& data_dir,
                                       std::string_view frontend) {
  std::vector<std::string> tail;
  if (auto log_path = log.path()) tail = read_log_tail(*log_path, kLogTailLines);
  std::string report = compose_diagnostics_report(tail, frontend);

  std::filesystem::path report_path = data_dir / kDiagnosticsFileName;
  // Two exports may run at once on the blocking pool: each empties and writes the file under
  // the file's lock, so the last one leaves its whole report.
  Fd fd(::open(report_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kReportFileMode));
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX) != 0 || ::ftruncate(fd.get(), 0) != 0 ||
      !common::write_all(fd.get(), report))
    return Err(std::strerror(errno));

  log.write("diagnostics exported");
  return common::to_valid_utf8(report_path.string());
}

}  // namespace lumora::diag
