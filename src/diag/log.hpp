// The program's one log file: rotation at start, opening for appending, and diag_log, which
// writes one masked line per message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace lumora::diag {

inline constexpr std::string_view kLogFileName = "lumoracast.log";
inline constexpr std::string_view kRotatedLogExtension = "log.1";
inline constexpr uintmax_t kLogRotateBytes = 2'097'152;

// A log: log_path (set once) and log_file (mutex around an optional open file). The process
// has one, process_log(); tests make their own.
class Logger {
 public:
  Logger() = default;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger();

  // Any thread. Sets log_path; later calls are ignored.
  void set_path(const std::filesystem::path& path);
  // Any thread. log_path, or none before set_path.
  std::optional<std::filesystem::path> path() const;
  // Any thread. Opens log_path for appending (created 0600 when missing), replacing and closing
  // a file already open; false when there is no path or it cannot be opened (nothing is logged
  // then).
  bool open();
  // Any thread. Writes "<unix seconds> <redact_secrets(message)>\n" in one hold of the lock;
  // nothing when no file is open; a failed write is dropped.
  void write(std::string_view message);

 private:
  mutable std::mutex path_mutex_;
  std::optional<std::filesystem::path> log_path_;
  std::mutex file_mutex_;
  int log_file_ = -1;
};

// Any thread. The process's log.
Logger& process_log();

// Any thread. Writes message as one line of the process's log; never fails.
void diag_log(std::string_view message);

// Any thread. The rotated name of log_path: its extension "log" replaced by "log.1".
std::filesystem::path rotated_log_path(const std::filesystem::path& log_path);

// Set-up. When the file at log_path is kLogRotateBytes or larger, moves it to its rotated name,
// replacing an older one; true when it moved. A missing file or a failed move changes nothing.
bool rotate_log_if_large(const std::filesystem::path& log_path);

// Set-up, main thread: sets log's path to data_dir/lumoracast.log, rotates it, opens it and
// writes "app start". Every failure is swallowed (set-up goes on without a log).
void setup_log(Logger& log, const std::filesystem::path& data_dir);

}  // namespace lumora::diag
