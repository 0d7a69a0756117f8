// The Xtream body reader: the first-value scanner and the lossy UTF-8 stream, fed the same bytes
// whole and cut into chunks, must agree with each other.
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/body_text.hpp"

using namespace lumora;

namespace {

// Chunk boundaries taken from the input itself, so the fuzzer also explores where the cuts fall.
std::vector<std::string_view> chunks_of(std::string_view bytes) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  size_t step = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 7 + 1;
  while (pos < bytes.size()) {
    const size_t take = std::min(step, bytes.size() - pos);
    out.push_back(bytes.substr(pos, take));
    pos += take;
    step = static_cast<unsigned char>(bytes[pos - 1]) % 13 + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const auto chunks = chunks_of(bytes);

  const std::string whole = json::body_text(bytes);
  FUZZ_CHECK(common::is_valid_utf8(whole));
  json::Utf8Stream stream;
  std::string streamed;
  for (std::string_view chunk : chunks) streamed += stream.feed(chunk);
  streamed += stream.finish();
  FUZZ_CHECK(streamed == whole);

  // Where the first value closes does not depend on how the bytes arrive.
  json::FirstValueScanner one;
  const size_t at_once = one.feed(bytes);
  FUZZ_CHECK(at_once == std::string_view::npos || at_once <= bytes.size());
  json::FirstValueScanner cut;
  size_t seen = 0;
  size_t in_chunks = std::string_view::npos;
  for (std::string_view chunk : chunks) {
    const size_t taken = cut.feed(chunk);
    if (taken != std::string_view::npos) {
      FUZZ_CHECK(taken <= chunk.size());
      in_chunks = seen + taken;
      break;
    }
    seen += chunk.size();
  }
  FUZZ_CHECK(in_chunks == at_once);
  return 0;
}
