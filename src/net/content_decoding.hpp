// The content coding of a provider's reply, undone here rather than by libcurl for every client
// that announces codings: libcurl takes a compressed stream that the connection cut short for a
// whole one (a list cut short must fail, not be saved as the whole catalogue) and reads only the
// first gzip member of a body.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace lumora::net {

// As libcurl's own limit.
inline constexpr size_t kMaxContentCodings = 5;

class ContentDecoder {
 public:
  // Decoded bytes, piece by piece; false stops the decoding.
  using Sink = std::function<bool(std::string_view)>;

  // The decoder of a Content-Encoding value (a list such as "gzip" or "deflate, gzip", applied
  // in that order; "identity" and empty members change nothing). An error for a coding it does
  // not know, and for more than kMaxContentCodings named codings ("identity" counted, as
  // libcurl counts it).
  static Result<ContentDecoder> for_encoding(std::string_view encoding);

  ContentDecoder(ContentDecoder&&) noexcept;
  ContentDecoder& operator=(ContentDecoder&&) noexcept;
  ~ContentDecoder();

  // The next bytes as they came; what they decode to goes to sink, at most 64 KiB a piece, so a
  // small input that inflates a thousandfold is never held whole. False when sink stopped; the
  // cause for bytes that are no stream of the coding: a gzip layer is one member after another
  // (as gzip -dc reads them), a deflate layer one stream, and a byte after its end is an error
  // (as libcurl has it), so is anything after a gzip member that does not begin another.
  Result<bool> feed(std::string_view sent, const Sink& sink);

  // True when it passes the bytes on as they came.
  bool identity() const { return layers_.empty(); }

  // After the last byte: an error when a compressed stream (any gzip member) has not reached its
  // end. A body without a byte is an empty body, not a cut one.
  Status finish() const;

 private:
  struct Layer;
  ContentDecoder() = default;
  Result<bool> feed_layer(size_t index, std::string_view sent, const Sink& sink);
  std::vector<std::unique_ptr<Layer>> layers_;  // in the order they are undone
};

}  // namespace lumora::net
