// Where the body of a forwarded request ends, so that a connection carries one request and
// nothing the client sends after it reaches the upstream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumora::bridge {

// The body of one request as its head frames it: a length (no framing header: none) or
// chunked. Fed the client's bytes in order, it says how many still belong to the request.
class RequestBody {
 public:
  // Any thread. The framing of head; none when it is unreadable or ambiguous (Content-Length
  // with Transfer-Encoding, differing or malformed lengths, a coding other than chunked last).
  static std::optional<RequestBody> from_head(std::string_view head);

  // Any thread. How many of bytes, from their start, belong to the body; none when a chunked
  // body is malformed. Once done(), every further call gives 0.
  std::optional<size_t> consume(std::string_view bytes);

  // Any thread. True once the whole body has been seen.
  bool done() const { return state_ == State::kDone; }

 private:
  enum class State {
    kLength,        // remaining_ bytes of a length-framed body
    kSize,          // hex digits of a chunk size
    kSizeLine,      // the rest of the size line (extensions)
    kData,          // remaining_ bytes of chunk data
    kDataEnd,       // the line end after chunk data
    kDataEndLf,     // its line feed
    kTrailerStart,  // the start of a trailer line, or the closing empty line
    kTrailer,       // the rest of a trailer line
    kFinalLf,       // the line feed of the closing empty line
    kDone,
  };

  explicit RequestBody(State state, uint64_t remaining) : state_(state), remaining_(remaining) {}

  State state_;
  uint64_t remaining_ = 0;
  int size_digits_ = 0;
};

}  // namespace lumora::bridge
