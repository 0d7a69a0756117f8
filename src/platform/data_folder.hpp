// The program's data folder on Linux ($XDG_DATA_HOME or ~/.local/share, joined with the
// application identifier) and the private modes of what it holds.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace lumora::platform {

inline constexpr std::string_view kAppIdentifier = "com.lumoracast.app";
inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Any thread. $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, joined with
// kAppIdentifier; "unknown path" when neither gives an absolute folder.
Result<std::filesystem::path> resolve_data_folder();

// Any thread. Creates folder with every missing parent; the folder itself, when created here,
// gets kPrivateFolderMode. The error is the file system's text.
Status create_private_folder(const std::filesystem::path& folder);

}  // namespace lumora::platform
