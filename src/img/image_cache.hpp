// The image cache folder "img-cache": one file per image URL, named by the SHA-256 of the URL,
// holding the content type, a line feed and the image bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::img {

inline constexpr int64_t kImageCacheMaxAgeS = 86'400;
inline constexpr uint64_t kImageMaxBodyBytes = 20'971'520;    // largest body accepted
inline constexpr uint64_t kImageMaxCachedBytes = 20'971'519;  // largest body stored

struct CachedImage {
  std::string content_type;
  std::string bytes;
};

// Any thread. The file name of u: 64 lower-case hex digits of its SHA-256.
std::string image_cache_name(std::string_view u);

// Any thread (blocking file IO). The fresh entry of u whose first line begins with "image/", if
// any; a missing, stale or unusable file gives none.
std::optional<CachedImage> read_cached_image(const std::filesystem::path& dir, std::string_view u);

// Any thread (blocking file IO). Stores image as the entry of u through a temporary file of its
// own in dir and a rename; failures are ignored.
void write_cached_image(const std::filesystem::path& dir, std::string_view u,
                        const CachedImage& image);

}  // namespace lumora::img
