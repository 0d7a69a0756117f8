// Whole writes to a file descriptor.
#pragma once

#include <string_view>

namespace lumora::common {

// Writes all of data to fd, continuing short writes and repeating interrupted ones; false with
// errno set on any other failure (a write of zero bytes counts as EIO).
bool write_all(int fd, std::string_view data);

}  // namespace lumora::common
