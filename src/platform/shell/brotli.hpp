// Brotli decompression of the compiled-in front-end files.
#pragma once

#include <cstddef>
#include <string>

#include "common/result.hpp"

namespace lumora::platform {

// The decompressed bytes of one Brotli stream whose decoded size is known. Any thread.
Result<std::string> brotli_decompress(const char* data, std::size_t size, std::size_t raw_size);

}  // namespace lumora::platform
