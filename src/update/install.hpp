// Replacing the program file with a new one so that the old one stays whole until the new one
// is complete on disk.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace lumora::update {

// Writes bytes to a new file beside target (same folder, target's permission bits), flushes it
// to disk, renames it over target and flushes the folder. On any failure the new file is
// removed and target is left as it was; the error says which step failed. A symbolic link is
// followed: the file it names is replaced. Blocks; any thread.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Whether replace_file_atomically may replace target as this process is now: a regular file (a
// link is followed) it may write, in a folder where it may create files and rename one over
// it. Writes nothing. A program installed by the system's package manager fails this for a
// normal user. Blocks; any thread.
Status check_replaceable(const std::filesystem::path& target);

}  // namespace lumora::update
