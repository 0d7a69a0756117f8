// The program file's replacement: a temporary file in the same folder, fsync, rename, fsync of
// the folder.
#include "update/install.hpp"

#include "common/fd_write.hpp"
#include "update/fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lumora::update {
namespace {

std::string system_error(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

// The temporary file until it has replaced the target: removed with the owner otherwise.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  ~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

// Whether this process may access path as mode asks, by its effective ids, as the kernel will
// judge the writes that follow.
Status check_access(const std::filesystem::path& path, int mode, const char* what) {
  if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return Ok();
  return Err(std::string(what) + " " + path.string() +
             " is not writable by this user: " + std::strerror(errno));
}

}  // namespace

Status check_replaceable(const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::canonical(target, error);
  if (error) return Err("the program file cannot be found: " + error.message());
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return Err(system_error("the program file cannot be read"));
  if (!S_ISREG(info.st_mode)) return Err("the program file is not a regular file");
  if (Status file_access = check_access(file, W_OK, "the program file"); !file_access)
    return file_access;
  std::filesystem::path folder = file.parent_path();
  if (Status folder_access = check_access(folder, W_OK | X_OK, "the program's folder");
      !folder_access)
    return folder_access;
  // In a sticky folder (as /tmp) only the file's or the folder's owner may rename over it.
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0)
    return Err(system_error("the program's folder cannot be read"));
  uid_t user = ::geteuid();
  if ((folder_info.st_mode & S_ISVTX) && user != 0 && user != info.st_uid &&
      user != folder_info.st_uid)
    return Err("the program file " + file.string() + " belongs to another user");
  return Ok();
}

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::canonical(target, error);
  if (error) return Err("the program file cannot be found: " + error.message());
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return Err(system_error("the program file cannot be read"));
  if (!S_ISREG(info.st_mode)) return Err("the program file is not a regular file");

  std::string pattern =
      (file.parent_path() / ("." + file.filename().string() + ".update-XXXXXX")).string();
  Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.get() < 0) return Err(system_error("the new program file cannot be created"));
  PendingFile pending(pattern);
  if (!common::write_all(fd.get(), bytes))
    return Err(system_error("the new program file cannot be written"));
  if (::fchmod(fd.get(), info.st_mode & 0777) != 0)
    return Err(system_error("the new program file's permissions cannot be set"));
  if (::fsync(fd.get()) != 0) return Err(system_error("the new program file cannot be flushed"));
  if (!fd.reset()) return Err(system_error("the new program file cannot be closed"));
  if (::rename(pending.path().c_str(), file.c_str()) != 0)
    return Err(system_error("the program file cannot be replaced"));
  pending.keep();

  // The rename reaches the disk with the folder. Should that flush fail, a crash can only bring
  // back the old file, which is whole: the replacement has happened either way.
  Fd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return Ok();
}

}  // namespace lumora::update
