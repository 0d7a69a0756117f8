// Whether the system's package manager (dpkg) installed a file: such a file is the package
// manager's to replace, never the program's own update.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace lumora::update {

// dpkg's own folder on Debian and the systems built on it.
inline constexpr std::string_view kDpkgFolder = "/var/lib/dpkg";

// An error naming the package when a file list of dpkg_folder/info names file: a listed path
// that is the same file (device and inode), whatever links or folder aliases lie between the two
// (a list names /bin/x of a merged /usr, the program runs as /usr/bin/x). An error too when a
// diversion of dpkg_folder/diversions names the file, by the path dpkg moved a package's file to
// (/usr/bin/x.distrib) or the path it moved it from, whoever made the diversion. Ok when neither
// does, or when there is no dpkg database; an error also when the lists or the diversions cannot
// be read, as a package's file cannot be told from another then: when one is no regular file (a
// pipe, a device, a folder; a link is followed), is larger than its bound (a list 64 MiB, the
// diversions 1 MiB) or has a line longer than 64 KiB, when the lists hold more than 10,000 paths
// of the file's name (each looked up on disk), and when memory runs out. Reads every list, never
// waiting on a pipe, never holding a file whole. Blocks; any thread.
Status check_not_packaged(const std::filesystem::path& file,
                          const std::filesystem::path& dpkg_folder);

}  // namespace lumora::update
