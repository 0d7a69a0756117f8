// The program's data folder on Linux: $XDG_DATA_HOME or ~/.local/share, joined with the
// application identifier.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace lumora::platform {

inline constexpr std::string_view kAppIdentifier = "com.lumoracast.app";

// Any thread. $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, joined with
// kAppIdentifier; "unknown path" when neither gives an absolute folder.
Result<std::filesystem::path> resolve_data_folder();

}  // namespace lumora::platform
