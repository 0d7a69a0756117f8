/*
 * Loops over the system's write until the whole buffer is out, so callers never see a partial
 * count.
 */
#include "common/fd_write.hpp"

#include <unistd.h>

#include <cerrno>

namespace lumora::common {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Without this the loop could spin without progress.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace lumora::common
