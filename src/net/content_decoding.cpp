// gzip and deflate through zlib, layer by layer. Every byte of a layer belongs to a stream of
// its coding: a gzip layer holds one member after another (as gzip -dc reads them), a deflate
// layer one zlib or raw deflate stream; a byte after that, or a stream without its end, fails.
#include "net/content_decoding.hpp"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "common/ascii.hpp"

namespace lumora::net {
namespace {

constexpr size_t kOutputPiece = size_t{64} * 1024;

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A deflate body is meant to be a zlib stream, but servers send raw deflate too, as libcurl
// accepts: the two-byte zlib header tells them apart.
bool is_zlib_header(unsigned char first, unsigned char second) {
  return (first & 0x0f) == Z_DEFLATED && ((first << 8) | second) % 31 == 0;
}

Error decoding_error(std::string_view cause) {
  return Err(std::string(cause));
}

}  // namespace

struct ContentDecoder::Layer {
  explicit Layer(bool is_gzip) : gzip(is_gzip), out(kOutputPiece) {}
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  ~Layer() {
    if (started) inflateEnd(&z);
  }

  bool gzip;
  bool started = false;    // zlib holds a state for this layer
  bool in_stream = false;  // a stream (a gzip member) has begun and not yet ended
  std::string head;        // deflate: the first bytes, until the header can be read
  z_stream z{};
  std::vector<unsigned char> out;
};

Result<ContentDecoder> ContentDecoder::for_encoding(std::string_view encoding) {
  std::vector<bool> applied;  // true: gzip, false: deflate
  size_t named = 0;
  while (!encoding.empty()) {
    size_t comma = encoding.find(',');
    std::string_view coding = trim_blanks(encoding.substr(0, comma));
    encoding = comma == std::string_view::npos ? std::string_view() : encoding.substr(comma + 1);
    if (coding.empty()) continue;
    // Each coding costs a layer and a buffer: a head that names thousands is refused before
    // any is made.
    if (++named > kMaxContentCodings)
      return Err("more than " + std::to_string(kMaxContentCodings) + " content codings");
    if (ascii_iequals(coding, "identity")) continue;
    if (ascii_iequals(coding, "gzip") || ascii_iequals(coding, "x-gzip")) {
      applied.push_back(true);
    } else if (ascii_iequals(coding, "deflate")) {
      applied.push_back(false);
    } else {
      return Err("unsupported content encoding: " + std::string(coding));
    }
  }
  // The codings were applied in the order listed, so the last one is undone first.
  ContentDecoder decoder;
  for (auto it = applied.rbegin(); it != applied.rend(); ++it)
    decoder.layers_.push_back(std::make_unique<Layer>(*it));
  return decoder;
}

ContentDecoder::ContentDecoder(ContentDecoder&&) noexcept = default;
ContentDecoder& ContentDecoder::operator=(ContentDecoder&&) noexcept = default;
ContentDecoder::~ContentDecoder() = default;

Result<bool> ContentDecoder::feed(std::string_view sent, const Sink& sink) {
  return feed_layer(0, sent, sink);
}

Result<bool> ContentDecoder::feed_layer(size_t index, std::string_view sent, const Sink& sink) {
  if (sent.empty()) return true;
  if (index == layers_.size()) return sink(sent);
  Layer& layer = *layers_[index];

  std::string first;  // holds the input while the first bytes of a deflate body are replayed
  std::string_view input = sent;
  if (!layer.started) {
    layer.in_stream = true;
    int window_bits = 16 + MAX_WBITS;
    if (!layer.gzip) {
      layer.head.append(sent);
      if (layer.head.size() < 2) return true;
      first = std::move(layer.head);
      input = first;
      const bool zlib = is_zlib_header(static_cast<unsigned char>(first[0]),
                                       static_cast<unsigned char>(first[1]));
      window_bits = zlib ? MAX_WBITS : -MAX_WBITS;
    }
    if (inflateInit2(&layer.z, window_bits) != Z_OK) return decoding_error("out of memory");
    layer.started = true;
  }

  z_stream& z = layer.z;
  while (!input.empty()) {
    if (!layer.in_stream) {
      // libcurl refuses a byte after the end as well; only gzip knows of a next member.
      if (!layer.gzip) return decoding_error("data after the end of the compressed stream");
      if (inflateReset(&z) != Z_OK) return decoding_error("invalid compressed data");
      layer.in_stream = true;
    }
    // zlib counts its input in 32-bit units; a piece is never that large, but stay safe.
    const size_t step = std::min<size_t>(input.size(), 1u << 30);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(step);
    int rc = Z_OK;
    do {
      z.next_out = layer.out.data();
      z.avail_out = static_cast<uInt>(layer.out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return decoding_error(z.msg ? z.msg : "invalid compressed data");
      const size_t produced = layer.out.size() - z.avail_out;
      if (produced > 0) {
        std::string_view piece(reinterpret_cast<const char*>(layer.out.data()), produced);
        auto passed = feed_layer(index + 1, piece, sink);
        if (!passed || !*passed) return passed;
      }
      // Z_BUF_ERROR: no progress without more input.
    } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    if (rc == Z_BUF_ERROR && z.avail_in > 0) return decoding_error("invalid compressed data");
    if (rc == Z_STREAM_END) layer.in_stream = false;
    input.remove_prefix(step - z.avail_in);
  }
  return true;
}

Status ContentDecoder::finish() const {
  for (const auto& layer : layers_)
    if (layer->in_stream) return decoding_error("unexpected end of compressed data");
  return Ok();
}

}  // namespace lumora::net
