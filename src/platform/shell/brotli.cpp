// One-shot Brotli decoding into a buffer of the size recorded at build time.
#include "platform/shell/brotli.hpp"

#include <brotli/decode.h>

namespace lumora::platform {

Result<std::string> brotli_decompress(const char* data, std::size_t size, std::size_t raw_size) {
  std::string out(raw_size, '\0');
  size_t decoded = raw_size;
  auto status = BrotliDecoderDecompress(size, reinterpret_cast<const uint8_t*>(data), &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != raw_size)
    return Err("corrupt compressed front-end file");
  return out;
}

}  // namespace lumora::platform
