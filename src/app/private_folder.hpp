// Folders and files only their owner may read: the data folder and what it holds.
#pragma once

#include <filesystem>

#include "common/result.hpp"

namespace lumora::app {

inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;

// Any thread. Creates folder with every missing parent; the folder itself, when created here,
// gets kPrivateFolderMode. The error is the file system's text.
Status create_private_folder(const std::filesystem::path& folder);

}  // namespace lumora::app
