// Bodies compressed here with zlib, for the tests of the content decoding: one gzip member, one
// zlib stream or one raw deflate stream of a text, whole, flushed part-way, or with a wrong
// check value.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace lumora::testsupport {

enum class Packing { Gzip, Zlib, Raw };

// zlib's deflate set up to write packing.
inline int deflate_init(z_stream& z, Packing packing) {
  const int bits = packing == Packing::Gzip   ? 16 + MAX_WBITS
                   : packing == Packing::Zlib ? MAX_WBITS
                                              : -MAX_WBITS;
  return deflateInit2(&z, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY);
}

// text compressed as one gzip member, one zlib stream or one raw deflate stream.
inline std::string pack(const std::string& text, Packing packing) {
  z_stream z{};
  EXPECT_EQ(deflate_init(z, packing), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// text compressed as one stream of packing, its first at bytes flushed on their own: the
// stream's first first_part bytes decode to them, before the rest and the check value arrive.
struct Flushed {
  std::string bytes;
  size_t first_part = 0;
};
inline Flushed pack_flushed(const std::string& text, size_t at, Packing packing) {
  z_stream z{};
  EXPECT_EQ(deflate_init(z, packing), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(at);
  EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  const size_t first_part = z.total_out;
  z.avail_in = static_cast<uInt>(text.size() - at);
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return {out, first_part};
}

inline std::string gz(const std::string& text) {
  return pack(text, Packing::Gzip);
}
inline std::string zl(const std::string& text) {
  return pack(text, Packing::Zlib);
}
inline std::string raw(const std::string& text) {
  return pack(text, Packing::Raw);
}

// A gzip member of text with one bit of its trailer flipped: in its CRC-32, or in its ISIZE (the
// length of the text).
inline std::string gz_flipped(const std::string& text, size_t trailer_byte) {
  std::string member = gz(text);
  char& byte = member[member.size() - 8 + trailer_byte];
  byte = static_cast<char>(byte ^ 0x01);
  return member;
}
inline std::string gz_wrong_crc(const std::string& text) {
  return gz_flipped(text, 0);
}
inline std::string gz_wrong_size(const std::string& text) {
  return gz_flipped(text, 4);
}
// A zlib stream of text whose Adler-32 (its last four bytes) has one bit flipped.
inline std::string zl_wrong_adler(const std::string& text) {
  std::string stream = zl(text);
  stream.back() = static_cast<char>(stream.back() ^ 0x01);
  return stream;
}

}  // namespace lumora::testsupport
