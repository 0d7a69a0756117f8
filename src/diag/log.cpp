// The log file: one line per message, each masked, time-stamped and written whole under the
// file's mutex, so lines of different threads never interleave.
#include "diag/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "common/fd_write.hpp"
#include "diag/redact.hpp"

namespace lumora::diag {
namespace {

// Keeps an append-only log that is rotated by size at startup. A Logger needs set_path() before
// open() can succeed, and write() drops its message until then; setup_log() runs these steps in
// order. The path and the descriptor have separate mutexes, so asking for the path does not wait
// for a write.
constexpr mode_t kLogFileMode = 0600;

int64_t unix_seconds_now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<int64_t>(seconds);
}

}  // namespace

Logger::~Logger() {
  if (log_file_ >= 0) ::close(log_file_);
}

void Logger::set_path(const std::filesystem::path& path) {
  std::lock_guard lock(path_mutex_);
  // The first path set stays; later calls change nothing.
  if (!log_path_) log_path_ = path;
}

std::optional<std::filesystem::path> Logger::path() const {
  std::lock_guard lock(path_mutex_);
  return log_path_;
}

bool Logger::open() {
  auto log_path = path();
  if (!log_path) return false;
  int fd;
  do {
    fd = ::open(log_path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Taken only after the file is open, so writers are not held up by the opening. A failed open
  // leaves the earlier descriptor in use.
  std::lock_guard lock(file_mutex_);
  if (log_file_ >= 0) ::close(log_file_);
  log_file_ = fd;
  return true;
}

void Logger::write(std::string_view message) {
  // The line is built and masked before the lock is taken, which keeps the locked part down to the
  // write itself.
  std::string line = std::to_string(unix_seconds_now());
  line += ' ';
  line += redact_secrets(message);
  line += '\n';
  std::lock_guard lock(file_mutex_);
  if (log_file_ < 0) return;
  // A log line that cannot be written is dropped: logging never fails its caller.
  (void)common::write_all(log_file_, line);
}

Logger& process_log() {
  static Logger log;
  return log;
}

void diag_log(std::string_view message) {
  process_log().write(message);
}

std::filesystem::path rotated_log_path(const std::filesystem::path& log_path) {
  std::filesystem::path rotated = log_path;
  rotated.replace_extension(kRotatedLogExtension);
  return rotated;
}

bool rotate_log_if_large(const std::filesystem::path& log_path) {
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(log_path, ec);
  if (ec || size < kLogRotateBytes) return false;
  std::filesystem::rename(log_path, rotated_log_path(log_path), ec);
  return !ec;
}

void setup_log(Logger& log, const std::filesystem::path& data_dir) {
  log.set_path(data_dir / kLogFileName);
  auto path = log.path();
  // Must come before open(): a descriptor opened earlier would follow the renamed file, and new
  // lines would land in the rotated log.
  rotate_log_if_large(*path);
  log.open();
  log.write("app start");
}

}  // namespace lumora::diag
