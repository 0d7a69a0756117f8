// Resolving the data folder from the environment.
#include "platform/data_folder.hpp"

#include <cstdlib>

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

}  // namespace lumora::platform
