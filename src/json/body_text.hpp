// The body reader's parts: the scanner that finds where the first top-level JSON array or
// object ends, and the lossy UTF-8 repair and byte-order-mark removal, both usable chunk by
// chunk so a list can be read while it arrives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::json {

class FirstValueScanner {
 public:
  // How many bytes of chunk belong to the body: up to and including the byte that closes the
  // first value, or all of chunk (npos) when it does not close in it. State is kept across
  // chunks; after a close, feed is not called again.
  size_t feed(std::string_view chunk);

 private:
  uint64_t depth_ = 0;
  bool in_string_ = false;
  bool escape_ = false;
};

// Lossy UTF-8 of a byte stream: each piece comes out as common::to_valid_utf8 of the whole
// would have it, holding back at most three bytes of a sequence a chunk cut in two; the first
// three bytes EF BB BF, once, are dropped.
class Utf8Stream {
 public:
  // The valid text of chunk so far.
  std::string feed(std::string_view chunk);
  // The rest, at the end of the stream.
  std::string finish();

 private:
  std::string repair(std::string bytes);
  std::string held_;
  bool started_ = false;  // whether the byte-order mark has been looked for
  std::string head_;      // the first bytes until three are seen
};

// Any thread. The text of a whole body: lossy UTF-8, a leading byte-order mark removed once.
std::string body_text(std::string_view bytes);

}  // namespace lumora::json
