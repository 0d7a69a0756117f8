// Resolving and creating the data folder with private modes.
#include "platform/data_folder.hpp"

#include <cstdlib>
#include <system_error>

namespace lumora::platform {
namespace {

// The environment variable as an absolute path, or empty.
std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

Result<std::filesystem::path> resolve_data_folder() {
  std::filesystem::path base = absolute_env("XDG_DATA_HOME");
  if (base.empty()) {
    std::filesystem::path home = absolute_env("HOME");
    if (home.empty()) return Err("unknown path");
    base = home / ".local" / "share";
  }
  return base / std::string(kAppIdentifier);
}

Status create_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return Ok();
  std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    std::filesystem::create_directories(parent, ec);
    if (ec) return Err(ec.message() + ": " + parent.string());
  }
  bool created = std::filesystem::create_directory(folder, ec);
  if (ec) return Err(ec.message() + ": " + folder.string());
  if (created) {
    std::filesystem::permissions(folder, kPrivateFolderMode, std::filesystem::perm_options::replace,
                                 ec);
    if (ec) return Err(ec.message() + ": " + folder.string());
  }
  return Ok();
}

}  // namespace lumora::platform
