// Creating a folder with the owner-only mode.
#include "app/private_folder.hpp"

#include <system_error>

namespace lumora::app {

// Creates a folder and narrows its mode only when this call made it; an existing directory
// succeeds at once with its mode unchanged.
Status create_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return Ok();
  std::filesystem::path parent = folder.parent_path();
  // A bare name such as "data" has an empty parent, so nothing is created above it.
  if (!parent.empty() && parent != folder) {
    std::filesystem::create_directories(parent, ec);
    if (ec) return Err(ec.message() + ": " + parent.string());
  }
  bool created = std::filesystem::create_directory(folder, ec);
  if (ec) return Err(ec.message() + ": " + folder.string());
  // False without an error means the directory appeared after the first check; its mode stays.
  if (created) {
    std::filesystem::permissions(folder, kPrivateFolderMode, std::filesystem::perm_options::replace,
                                 ec);
    if (ec) return Err(ec.message() + ": " + folder.string());
  }
  return Ok();
}

}  // namespace lumora::app
