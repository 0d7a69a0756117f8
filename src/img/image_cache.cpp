// Reading and writing image cache files; writes go through a unique temporary file and a rename
// so concurrent fetches of one URL never mix their bytes.
#include "img/image_cache.hpp"
#include "common/ascii.hpp"
#include "common/fd_write.hpp"
#include "common/hex.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>

namespace lumora::img {
std::string image_cache_name(std::string_view u) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(u.data(), u.size(), digest, &length, EVP_sha256(), nullptr);
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<CachedImage> read_cached_image(const std::filesystem::path& dir, std::string_view u) {
  const std::filesystem::path file = dir / image_cache_name(u);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int64_t age = static_cast<int64_t>(std::time(nullptr)) - info.st_mtim.tv_sec;
  if (age < 0 || age >= kImageCacheMaxAgeS) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  size_t line_end = content.find('\n');
  if (line_end == std::string::npos) return std::nullopt;
  std::string_view type(content.data(), line_end);
  // The program writes only header-safe ASCII types; anything else is not its file.
  if (!type.starts_with("image/") || !is_header_value_safe(type)) return std::nullopt;
  CachedImage image;
  image.content_type = std::string(type);
  image.bytes = content.substr(line_end + 1);
  return image;
}

void write_cached_image(const std::filesystem::path& dir, std::string_view u,
                        const CachedImage& image) {
  const std::string name = image_cache_name(u);
  std::string temp = (dir / (name + ".tmp.XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  bool written = common::write_all(fd, image.content_type) && common::write_all(fd, "\n") &&
                 common::write_all(fd, image.bytes);
  written = (::close(fd) == 0) && written;
  if (!written || ::rename(temp.c_str(), (dir / name).c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace lumora::img
