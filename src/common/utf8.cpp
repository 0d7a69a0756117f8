// UTF-8 validation, lossy repair, trimming and counting.
#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace lumora::common {

// Checks, repairs, decodes, trims and measures UTF-8 text. The table here says what may follow a
// first byte, and sequence_length() applies it to real bytes; validation, repair, decoding and
// trimming go through that one function, so they agree on what is well formed. The two counting
// functions skip this check and look only at bytes that are not continuation bytes, so their
// results mean something only for valid text.
SequenceLead sequence_lead(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  return {};
}

namespace {

// Length of the well-formed sequence at text[pos], or 0 when it is not one.
size_t sequence_length(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(pos);
  if (lead < 0x80) return 1;
  const SequenceLead rule = sequence_lead(lead);
  // No continuation bytes means that the lead is a stray continuation byte, C0, C1 or above F4,
  // none of which can start a sequence.
  if (rule.continuation == 0) return 0;
  const size_t len = static_cast<size_t>(rule.continuation) + 1;
  if (pos + len > text.size()) return 0;
  // The second byte's range depends on the lead: E0 80 is refused because it is below A0 and would
  // be an overlong form.
  if (byte(pos + 1) < rule.low || byte(pos + 1) > rule.high) return 0;
  for (size_t i = 2; i < len; ++i)
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  return len;
}

// len must be the nonzero result of sequence_length() at pos, as nothing is checked again. For E2
// 82 AC the payload bits give 0x2000 | 0x80 | 0x2C = U+20AC.
uint32_t decode_at(std::string_view text, size_t pos, size_t len) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(text[pos + i])); };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

size_t white_space_length(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  size_t len = sequence_length(text, pos);
  if (len == 0 || !is_white_space(decode_at(text, pos, len))) return 0;
  return len;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    // Most text is ASCII: eight bytes at a time while no byte has its high bit set.
    uint64_t word = 0;
    while (pos + sizeof word <= bytes.size()) {
      // memcpy allows a read at an unaligned address, and the mask is the same in either byte
      // order. A word with a high bit set is left to sequence_length(), which moves one character
      // on before words are tried again.
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      pos += sizeof word;
    }
    // The word loop can end exactly at the end of the text, where sequence_length() would read
    // past it.
    if (pos == bytes.size()) break;
    size_t len = sequence_length(bytes, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t pos = 0; pos < bytes.size();) {
    size_t len = sequence_length(bytes, pos);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by a single byte so that a good character right after a broken one is kept: E2 82
      // 41 becomes two U+FFFD and then A.
      ++pos;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

std::string_view trim_unicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len = sequence_length(text, begin);
    if (len == 0 || !is_white_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    // Walks back over continuation bytes to where the last character should start, but not before
    // begin.
    size_t start = end - 1;
    while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    size_t len = sequence_length(text, start);
    // The sequence must fill the whole span up to end. In 20 80 the space is one byte long but the
    // span is two, so the stray byte stops the trimming.
    if (len != end - start || !is_white_space(decode_at(text, start, len))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

size_t decode_code_point(std::string_view text, size_t pos, char32_t* code_point) {
  size_t len = sequence_length(text, pos);
  // *code_point is left untouched when the bytes are not well formed, so callers must check the
  // length first.
  if (len > 0) *code_point = decode_at(text, pos, len);
  return len;
}

void append_code_point(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

size_t count_code_points(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++count;
  return count;
}

size_t count_utf16_units(std::string_view text) {
  size_t units = 0;
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    // Leads from F0 up encode code points above U+FFFF, which take a surrogate pair in UTF-16: the
    // letter a followed by U+1F600 counts as 3 units.
    if ((b & 0xC0) != 0x80) units += (b >= 0xF0) ? 2 : 1;
  }
  return units;
}

}  // namespace lumora::common
