// The package a file belongs to, from dpkg's file lists (info/<package>.list: one installed path
// a line) and its diversions (diversions: the path a package's file was installed as, the path
// dpkg moved it to, and the package that moved it or ":" for the administrator, a line each). Each
// file is read a chunk at a time and its lines looked at as they pass, never kept; of a list only
// the paths that end in the file's name are looked up on disk. Only regular files within bounds are
// read, so a pipe, a device or an endless file refuses at once.
#include "update/package_owner.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "update/fd.hpp"

namespace lumora::update {
namespace {

constexpr std::string_view kListSuffix = ".list";
constexpr std::string_view kDiversionsFile = "diversions";
constexpr std::string_view kLocalDiversion = ":";
constexpr size_t kReadChunkBytes = size_t{64} * 1024;
constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * kKiB;
// Bounds no database dpkg wrote reaches: its largest lists hold a few MiB, its diversions a few
// KiB (some hundred diversions), and no path the system opens is longer than 4 KiB. The
// diversions' bound is the lower since each of their lines may be a path to look up.
constexpr size_t kMaxListBytes = 64 * kMiB;
constexpr size_t kMaxDiversionsBytes = 1 * kMiB;
constexpr size_t kMaxDatabaseLineBytes = 64 * kKiB;
// The paths of the file's name the lists may hold in all, each looked up on disk: a real database
// holds a few (the package's own file, a folder of the same name).
constexpr size_t kMaxNamedPaths = 10'000;

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// Why a file of dpkg's database that is no regular file cannot be read: dpkg writes only regular
// files there, and a pipe or a device could block or never end.
std::string not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string size_text(size_t bytes) {
  return bytes >= kMiB ? std::to_string(bytes / kMiB) + " MiB"
                       : std::to_string(bytes / kKiB) + " KiB";
}

// Each line of a file of dpkg's database, without its line break, to line; false when there is no
// such file. Only a regular file is read (dpkg follows a link to one, and so does the check),
// within max_bytes and the line bound, and the bounds hold on the whole file before it counts as
// read: past them it is an error whatever line came first. Read with the system's calls, so a
// read error (a failing disk) is an error like any other. Holds one chunk and one line at most.
template <class OnLine>
Result<bool> read_database_lines(const std::filesystem::path& path, size_t max_bytes,
                                 OnLine&& line) {
  auto refused = [&path](const std::string& why) {
    return Err("the package database file " + path.string() + " cannot be read: " + why);
  };
  auto failed = [&refused] { return refused(std::strerror(errno)); };
  // Looked at before it is opened, so no device is ever opened; looked at again once open, as
  // the path may have changed in between. Never blocks on a pipe made after the first look.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return failed();
  }
  if (!S_ISREG(info.st_mode)) return refused(not_regular(info.st_mode));
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    return failed();
  }
  if (::fstat(fd.get(), &info) != 0) return failed();
  if (!S_ISREG(info.st_mode)) return refused(not_regular(info.st_mode));
  const std::string too_large = "larger than " + size_text(max_bytes);
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return refused(too_large);
  // The bound holds on what is read, not on the size the file had: it may grow while read, and
  // the kernel's own files say 0. A line past its bound is told only once the whole file is
  // known to be within its own.
  std::string buffer(kMaxDatabaseLineBytes + kReadChunkBytes, '\0');
  size_t held = 0;  // the bytes of the line not yet ended, at the buffer's start
  size_t total = 0;
  bool overlong = false;
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data() + held, buffer.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed();
    if (n == 0) break;
    total += static_cast<size_t>(n);
    if (total > max_bytes) return refused(too_large);
    if (overlong) continue;
    const char* next = buffer.data();
    const char* const end = next + held + static_cast<size_t>(n);
    while (const void* found = std::memchr(next, '\n', static_cast<size_t>(end - next))) {
      const auto* line_end = static_cast<const char*>(found);
      if (static_cast<size_t>(line_end - next) > kMaxDatabaseLineBytes) break;
      line(std::string_view(next, static_cast<size_t>(line_end - next)));
      next = line_end + 1;
    }
    held = static_cast<size_t>(end - next);
    if (held > kMaxDatabaseLineBytes) {
      overlong = true;
      held = 0;
      continue;
    }
    std::memmove(buffer.data(), next, held);
  }
  if (overlong) return refused("a line longer than " + size_text(kMaxDatabaseLineBytes));
  if (held > 0) line(std::string_view(buffer.data(), held));
  return true;
}

// Whether a path ends in "/" + one of names.
bool ends_in_name(std::string_view path, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (path.size() > name.size() && path.ends_with(name) &&
        path[path.size() - name.size() - 1] == '/')
      return true;
  }
  return false;
}

// The package whose list names one of names as the file id; ok with nothing when none does.
Result<std::optional<std::string>> listing_package(const std::filesystem::path& info,
                                                   const std::vector<std::string>& names,
                                                   FileId id) {
  std::error_code error;
  if (!std::filesystem::exists(info, error) && !error) return std::optional<std::string>();
  // Opened as a folder only: a pipe or a device of its name fails at once.
  std::filesystem::directory_iterator entries(info, error);
  auto unreadable = [&info](const std::error_code& error) {
    return Err("the package database folder " + info.string() +
               " cannot be read: " + error.message());
  };
  if (error) return unreadable(error);
  size_t named_paths = 0;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    std::string list_name = path.filename().string();
    if (!list_name.ends_with(kListSuffix)) continue;
    bool names_it = false;
    auto read = read_database_lines(path, kMaxListBytes, [&](std::string_view line) {
      // Past the bound nothing more is looked up: the list is refused once read.
      if (names_it || !ends_in_name(line, names) || ++named_paths > kMaxNamedPaths) return;
      names_it = file_id(std::string(line)) == id;
    });
    if (!read) return Err(read.error());
    if (!*read) return Err("the package list " + path.string() + " is gone");
    if (named_paths > kMaxNamedPaths)
      return Err("the package lists hold more than " + std::to_string(kMaxNamedPaths) +
                 " paths of the program file's name");
    if (names_it)
      return std::optional<std::string>(list_name.substr(0, list_name.size() - kListSuffix.size()));
  }
  if (error) return unreadable(error);
  return std::optional<std::string>();
}

// Why a diversion makes the file id dpkg's: it is where a package's file was moved to, or the
// path it was moved from (the diverting package's own file, or one dpkg moves the package's file
// back over when the diversion goes). Ok with nothing when no diversion names it.
Result<std::optional<std::string>> diversion_of(const std::filesystem::path& dpkg_folder,
                                                FileId id) {
  const std::filesystem::path path = dpkg_folder / kDiversionsFile;
  // The three lines of the diversion being read, and the reason once one names the file.
  std::array<std::string, 3> move;
  size_t lines = 0;
  std::optional<std::string> why;
  auto read = read_database_lines(path, kMaxDiversionsBytes, [&](std::string_view line) {
    const size_t at = lines++ % 3;
    if (why) return;
    move[at] = line;
    if (at != 2) return;
    const auto& [from, to, by] = move;
    // Every path is looked up, whatever its name: the bound keeps them to some hundred thousand.
    if (file_id(to) == id) {
      why = "holds the package file ";
    } else if (file_id(from) == id) {
      why = "is at ";
    } else {
      return;
    }
    *why += from;
    *why += by == kLocalDiversion ? ", which the administrator" : ", which the package ";
    if (by != kLocalDiversion) *why += by;
    *why += " diverted to ";
    *why += to;
  });
  if (!read) return Err(read.error());
  // dpkg itself refuses a diversions file cut short; so does the check.
  if (lines % 3 != 0) return Err("the package database file " + path.string() + " is cut short");
  return why;
}

// The check itself; may throw std::bad_alloc.
Status check_file(const std::filesystem::path& file, const std::filesystem::path& dpkg_folder) {
  auto id = file_id(file.string());
  if (!id) return Err("the program file cannot be read: " + std::string(std::strerror(errno)));
  // The name the file runs as, and its own name behind any link.
  std::vector<std::string> names{file.filename().string()};
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(file, error);
  if (!error && real.filename() != file.filename()) names.push_back(real.filename().string());

  auto package = listing_package(dpkg_folder / "info", names, *id);
  if (!package) return Err(package.error());
  if (*package)
    return Err("the program file " + file.string() + " belongs to the package " + **package +
               ": the package manager updates it");
  auto diverted = diversion_of(dpkg_folder, *id);
  if (!diverted) return Err(diverted.error());
  if (*diverted)
    return Err("the program file " + file.string() + " " + **diverted +
               ": the package manager updates it");
  return Ok();
}

}  // namespace

Status check_not_packaged(const std::filesystem::path& file,
                          const std::filesystem::path& dpkg_folder) {
  // Memory that runs out on the way refuses the update like any other reason; the stack unwound,
  // the error's few bytes are there again.
  try {
    return check_file(file, dpkg_folder);
  } catch (const std::bad_alloc& e) {
    return Err(std::string("the package database cannot be checked: ") + e.what());
  }
}

}  // namespace lumora::update
