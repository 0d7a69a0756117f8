// The first-value scanner and the streaming UTF-8 repair.
#include "json/body_text.hpp"

#include "common/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumora::json {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// How many bytes a sequence led by lead takes (0 for a byte that leads none).
size_t needed_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether bytes (shorter than its lead needs) can still become a well-formed sequence.
bool is_open_prefix(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  size_t need = needed_length(lead);
  if (need == 0 || bytes.size() >= need) return false;
  for (size_t i = 1; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    unsigned char lo = 0x80, hi = 0xBF;
    if (i == 1) {
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    }
    if (c < lo || c > hi) return false;
  }
  return true;
}

// In a string, a quote or a backslash; outside, a quote or a bracket: ASCII '[' and '{' differ
// only in bit 0x20, as do ']' and '}'.
bool significant(char c, bool in_string) {
  if (in_string) return c == '"' || c == '\\';
  const char folded = static_cast<char>(c | 0x20);
  return c == '"' || folded == '{' || folded == '}';
}

// The first byte of data[at, size) the scanner has to look at, or size. A list is tens of MiB
// of this, so sixteen bytes are looked at in one step where the processor has them.
size_t next_significant(const char* data, size_t at, size_t size, bool in_string) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  for (; at + 16 <= size; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    __m128i hits = _mm_cmpeq_epi8(bytes, quote);
    if (in_string) {
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, backslash));
    } else {
      const __m128i folded = _mm_or_si128(bytes, case_bit);
      hits = _mm_or_si128(
          hits, _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
    }
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; at < size; ++at)
    if (significant(data[at], in_string)) return at;
  return size;
}

}  // namespace

size_t FirstValueScanner::feed(std::string_view chunk) {
  const char* data = chunk.data();
  const size_t size = chunk.size();
  size_t i = 0;
  while (true) {
    if (escape_) {
      if (i >= size) break;
      escape_ = false;
      ++i;
    }
    i = next_significant(data, i, size, in_string_);
    if (i >= size) break;
    const char c = data[i++];
    if (in_string_) {
      if (c == '"')
        in_string_ = false;
      else
        escape_ = true;
      continue;
    }
    switch (c) {
      case '"':
        in_string_ = true;
        break;
      case '[':
      case '{':
        ++depth_;
        break;
      default:  // ']' or '}'
        if (depth_ <= 1) return i;
        --depth_;
        break;
    }
  }
  return std::string_view::npos;
}

std::string Utf8Stream::repair(std::string bytes) {
  // The byte-order mark is looked for in the first three bytes of the stream only.
  if (!started_) {
    head_ += bytes;
    if (head_.size() < kBom.size()) return std::string();
    started_ = true;
    bytes = std::move(head_);
    head_.clear();
    if (std::string_view(bytes).substr(0, 3) == kBom) bytes.erase(0, 3);
  }
  if (common::is_valid_utf8(bytes)) return bytes;
  return common::to_valid_utf8(bytes);
}

std::string Utf8Stream::feed(std::string_view chunk) {
  std::string bytes = std::move(held_);
  held_.clear();
  bytes.append(chunk);
  // Hold back the tail when it is the start of a sequence the next chunk may complete.
  size_t from = bytes.size();
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    if (is_open_prefix(std::string_view(bytes).substr(bytes.size() - back)))
      from = bytes.size() - back;
    break;
  }
  held_ = bytes.substr(from);
  bytes.resize(from);
  return repair(std::move(bytes));
}

std::string Utf8Stream::finish() {
  std::string bytes = std::move(held_);
  held_.clear();
  std::string out = repair(std::move(bytes));
  if (!started_) {
    // Fewer than three bytes in all: no mark to look for.
    started_ = true;
    out = common::to_valid_utf8(head_);
    head_.clear();
  }
  return out;
}

std::string body_text(std::string_view bytes) {
  std::string text = common::to_valid_utf8(bytes);
  if (std::string_view(text).substr(0, 3) == kBom) text.erase(0, 3);
  return text;
}

}  // namespace lumora::json
