// The end of a forwarded request's body: Content-Length or the chunked coding, read strictly
// enough that the bridge and the upstream agree on where the request stops.
#include "bridge/request_body.hpp"

#include <string>

#include "common/ascii.hpp"
#include "common/hex.hpp"
#include "common/utf8.hpp"

namespace lumora::bridge {
namespace {

// Chunk sizes of more than 15 hex digits are refused rather than risk overflow.
constexpr int kMaxSizeDigits = 15;

}  // namespace

// Collects the framing headers of the whole head first and decides after the loop, because
// Content-Length and Transfer-Encoding may come in either order and a conflict shows only once
// both are known.
std::optional<RequestBody> RequestBody::from_head(std::string_view head) {
  std::optional<uint64_t> length;
  bool has_coding = false;
  std::string last_coding;
  size_t start = head.find('\n');  // the request line carries no header
  start = start == std::string_view::npos ? head.size() : start + 1;
  while (start < head.size()) {
    size_t end = head.find('\n', start);
    end = end == std::string_view::npos ? head.size() : end;
    std::string_view line = head.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = common::trim_unicode(line.substr(0, colon));
    std::string_view value = common::trim_unicode(line.substr(colon + 1));
    if (ascii_iequals(name, "content-length")) {
      // At most 18 digits keeps the value below 10^18, so the sum below cannot overflow 64 bits.
      if (value.empty() || value.size() > 18) return std::nullopt;
      uint64_t parsed = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
      }
      // A repeated length is accepted when it agrees: 5 and 5 give 5, while 5 and 6 are refused.
      if (length && *length != parsed) return std::nullopt;
      length = parsed;
    } else if (ascii_iequals(name, "transfer-encoding")) {
      has_coding = true;
      // The codings are a list, possibly over several lines; only the last one frames the body.
      size_t item_start = 0;
      // Empty items are skipped, so "gzip, chunked," still ends in "chunked". After the last item,
      // item_start is value.size() + 1 and the loop stops.
      while (item_start <= value.size()) {
        size_t comma = value.find(',', item_start);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view item = common::trim_unicode(value.substr(item_start, comma - item_start));
        if (!item.empty()) last_coding = ascii_lower(item);
        item_start = comma + 1;
      }
    }
  }
  if (has_coding) {
    // A Transfer-Encoding header with no coding in it leaves last_coding empty and is refused here
    // too.
    if (length || last_coding != "chunked") return std::nullopt;
    // remaining_ starts at 0 because the digits of the first chunk size are accumulated into it.
    return RequestBody(State::kSize, 0);
  }
  const uint64_t bytes = length.value_or(0);
  // A body of no bytes is done from the start, so done() holds before consume() is ever called.
  return RequestBody(bytes == 0 ? State::kDone : State::kLength, bytes);
}

// A state machine whose state lives in the object, so the body may be cut anywhere between calls,
// even inside a chunk size or between "\r" and "\n". A result smaller than bytes.size() means that
// the body ended within bytes.
std::optional<size_t> RequestBody::consume(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size() && state_ != State::kDone) {
    const char c = bytes[pos];
    switch (state_) {
      case State::kLength:
      case State::kData: {
        const uint64_t available = bytes.size() - pos;
        const uint64_t take = available < remaining_ ? available : remaining_;
        pos += static_cast<size_t>(take);
        remaining_ -= take;
        if (remaining_ == 0) state_ = state_ == State::kLength ? State::kDone : State::kDataEnd;
        // pos has already moved past the bytes taken; the ++pos below would skip one more.
        continue;
      }
      case State::kSize: {
        const int digit = hex_value(c);
        if (digit >= 0) {
          // Leading zeros count as digits too. Fifteen digits stay below 16^15, which fits in 64
          // bits.
          if (++size_digits_ > kMaxSizeDigits) return std::nullopt;
          // For "1a" this gives 1, then 1 * 16 + 10 = 26. remaining_ is 0 before each size, since
          // the previous chunk counted it down to nothing.
          remaining_ = remaining_ * 16 + static_cast<uint64_t>(digit);
        } else if (size_digits_ == 0) {
          return std::nullopt;
        } else if (c == '\n') {
          // A size of 0 marks the last chunk, after which trailer lines follow instead of data.
          state_ = remaining_ == 0 ? State::kTrailerStart : State::kData;
        } else {
          state_ = State::kSizeLine;
        }
        break;
      }
      case State::kSizeLine:
        if (c == '\n') state_ = remaining_ == 0 ? State::kTrailerStart : State::kData;
        break;
      case State::kDataEnd:
        if (c == '\r') {
          state_ = State::kDataEndLf;
        } else if (c == '\n') {
          state_ = State::kSize;
          // Only the digit count needs resetting for the next chunk; remaining_ is already 0.
          size_digits_ = 0;
        } else {
          return std::nullopt;
        }
        break;
      case State::kDataEndLf:
        if (c != '\n') return std::nullopt;
        state_ = State::kSize;
        size_digits_ = 0;
        break;
      case State::kTrailerStart:
        // An empty line here ends the body. Anything else starts a trailer line, which is skipped
        // to its line feed before the check is made again.
        if (c == '\r') {
          state_ = State::kFinalLf;
        } else if (c == '\n') {
          state_ = State::kDone;
        } else {
          state_ = State::kTrailer;
        }
        break;
      case State::kTrailer:
        if (c == '\n') state_ = State::kTrailerStart;
        break;
      case State::kFinalLf:
        if (c != '\n') return std::nullopt;
        state_ = State::kDone;
        break;
      case State::kDone:
        break;
    }
    ++pos;
  }
  return pos;
}

}  // namespace lumora::bridge
