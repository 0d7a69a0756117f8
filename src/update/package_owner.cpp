// The package a file belongs to, from dpkg's file lists (info/<package>.list: one installed path
// a line). A list is searched for lines that end in the file's name; only those are looked up.
#include "update/package_owner.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace lumora::update {
namespace {

constexpr std::string_view kListSuffix = ".list";

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<FileId> file_id(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

Result<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err("the package list " + path.string() + " cannot be read");
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return Err("the package list " + path.string() + " cannot be read");
  return text;
}

// Whether a line of list ends in "/" + name and names the file id.
bool names_file(std::string_view list, std::string_view name, FileId id) {
  const std::string tail = "/" + std::string(name);
  for (size_t at = list.find(tail); at != std::string_view::npos; at = list.find(tail, at + 1)) {
    size_t end = at + tail.size();
    if (end != list.size() && list[end] != '\n') continue;
    size_t start = list.rfind('\n', at);
    start = start == std::string_view::npos ? 0 : start + 1;
    auto listed = file_id(std::string(list.substr(start, end - start)));
    if (listed && listed->device == id.device && listed->inode == id.inode) return true;
  }
  return false;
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

  const std::filesystem::path info = dpkg_folder / "info";
  if (!std::filesystem::exists(info, error) && !error) return Ok();
  std::filesystem::directory_iterator entries(info, error);
  if (error) return Err("the package database cannot be read: " + error.message());
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    std::string list_name = path.filename().string();
    if (!list_name.ends_with(kListSuffix)) continue;
    auto list = read_whole(path);
    if (!list) return Err(list.error());
    for (const auto& name : names) {
      if (!names_file(*list, name, *id)) continue;
      std::string package = list_name.substr(0, list_name.size() - kListSuffix.size());
      return Err("the program file " + file.string() + " belongs to the package " + package +
                 ": the package manager updates it");
    }
  }
  if (error) return Err("the package database cannot be read: " + error.message());
  return Ok();
}

}  // namespace lumora::update
