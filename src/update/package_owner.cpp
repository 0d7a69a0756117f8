// The package a file belongs to, from dpkg's file lists (info/<package>.list: one installed path
// a line) and its diversions (diversions: the path a package's file was installed as, the path
// dpkg moved it to, and the package that moved it or ":" for the administrator, a line each). A
// list is searched for lines that end in the file's name; only those are looked up. Only regular
// files within bounds are read, so a pipe, a device or an endless file refuses at once.
#include "update/package_owner.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
constexpr size_t kMiB = size_t{1024} * 1024;
// Bounds no database dpkg wrote reaches: its largest lists hold a few MiB, its diversions a few
// KiB, and no path the system opens is longer than 4 KiB.
constexpr size_t kMaxDatabaseFileBytes = 64 * kMiB;
constexpr size_t kMaxDatabaseLineBytes = size_t{64} * 1024;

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

// Whether a line of text is longer than the line bound.
bool has_overlong_line(std::string_view text) {
  while (text.size() > kMaxDatabaseLineBytes) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos || end > kMaxDatabaseLineBytes) return true;
    text.remove_prefix(end + 1);
  }
  return false;
}

// A file of dpkg's database, whole; nullopt when there is no such file. Only a regular file is
// read (dpkg follows a link to one, and so does the check), within the bounds; anything else is
// an error at once. Read with the system's calls, so a read error (a failing disk) is an error
// like any other.
Result<std::optional<std::string>> read_database_file(const std::filesystem::path& path) {
  auto refused = [&path](const std::string& why) {
    return Err("the package database file " + path.string() + " cannot be read: " + why);
  };
  auto failed = [&refused] { return refused(std::strerror(errno)); };
  // Looked at before it is opened, so no device is ever opened; looked at again once open, as
  // the path may have changed in between. Never blocks on a pipe made after the first look.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failed();
  }
  if (!S_ISREG(info.st_mode)) return refused(not_regular(info.st_mode));
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failed();
  }
  if (::fstat(fd.get(), &info) != 0) return failed();
  if (!S_ISREG(info.st_mode)) return refused(not_regular(info.st_mode));
  const std::string too_large =
      "larger than " + std::to_string(kMaxDatabaseFileBytes / kMiB) + " MiB";
  if (static_cast<std::uint64_t>(info.st_size) > kMaxDatabaseFileBytes) return refused(too_large);
  // The bound holds on what is read, not on the size the file had: it may grow while read, and
  // the kernel's own files say 0.
  std::string text;
  for (;;) {
    size_t at = text.size();
    text.resize(at + kReadChunkBytes);
    ssize_t n = ::read(fd.get(), text.data() + at, kReadChunkBytes);
    if (n < 0 && errno == EINTR) {
      text.resize(at);
      continue;
    }
    if (n < 0) return failed();
    text.resize(at + static_cast<size_t>(n));
    if (n == 0) break;
    if (text.size() > kMaxDatabaseFileBytes) return refused(too_large);
  }
  if (has_overlong_line(text))
    return refused("a line longer than " + std::to_string(kMaxDatabaseLineBytes / 1024) + " KiB");
  return std::optional<std::string>(std::move(text));
}

// Whether a line of list ends in "/" + name and names the file id.
bool names_file(std::string_view list, std::string_view name, FileId id) {
  const std::string tail = "/" + std::string(name);
  while (!list.empty()) {
    size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (line.ends_with(tail) && file_id(std::string(line)) == id) return true;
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
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    std::string list_name = path.filename().string();
    if (!list_name.ends_with(kListSuffix)) continue;
    auto list = read_database_file(path);
    if (!list) return Err(list.error());
    if (!*list) return Err("the package list " + path.string() + " is gone");
    for (const auto& name : names) {
      if (names_file(**list, name, id))
        return std::optional<std::string>(
            list_name.substr(0, list_name.size() - kListSuffix.size()));
    }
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
  auto text = read_database_file(path);
  if (!text) return Err(text.error());
  if (!*text || (*text)->empty()) return std::optional<std::string>();
  std::string_view rest = **text;
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  std::vector<std::string_view> lines;
  for (size_t end = 0; end != std::string_view::npos;) {
    end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    if (end != std::string_view::npos) rest.remove_prefix(end + 1);
  }
  // dpkg itself refuses a diversions file cut short; so does the check.
  if (lines.size() % 3 != 0)
    return Err("the package database file " + path.string() + " is cut short");
  for (size_t i = 0; i < lines.size(); i += 3) {
    const std::string from(lines[i]);
    const std::string to(lines[i + 1]);
    const std::string_view by = lines[i + 2];
    std::string why;
    if (file_id(to) == id) {
      why = "holds the package file ";
    } else if (file_id(from) == id) {
      why = "is at ";
    } else {
      continue;
    }
    why += from;
    why += by == kLocalDiversion ? ", which the administrator" : ", which the package ";
    if (by != kLocalDiversion) why += by;
    why += " diverted to ";
    why += to;
    return std::optional<std::string>(std::move(why));
  }
  return std::optional<std::string>();
}

}  // namespace

Status check_not_packaged(const std::filesystem::path& file,
                          const std::filesystem::path& dpkg_folder) {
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

}  // namespace lumora::update
