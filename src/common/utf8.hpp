// UTF-8 helpers for text that crosses an edge of the program: making it valid, trimming
// Unicode white space, and measuring it in characters or UTF-16 units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::common {

// bytes with every invalid sequence replaced by U+FFFD (the lossy decoding of the edges).
std::string to_valid_utf8(std::string_view bytes);

// True when bytes is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// text without the Unicode White_Space characters at either end (U+0009-000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000). Any bytes: an invalid
// sequence is no white space, so the ends are where to_valid_utf8(text) would have them.
std::string_view trim_unicode(std::string_view text);

// Bytes of the White_Space character (the set trim_unicode removes) that starts at text[pos],
// or 0 when none does; any bytes, valid or not.
size_t white_space_length(std::string_view text, size_t pos);

// Any thread. Length (1 to 4) of the well-formed sequence at text[pos], its value in
// *code_point; 0 when the bytes there are not one (pos must be inside text).
size_t decode_code_point(std::string_view text, size_t pos, char32_t* code_point);

// What a well-formed sequence needs after its first byte: how many continuation bytes (0 when
// lead cannot start a sequence of more than one byte) and the range of the second byte (which
// rules out overlong forms, surrogates and values above U+10FFFF); later ones are 0x80-0xBF.
struct SequenceLead {
  int continuation = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};
SequenceLead sequence_lead(unsigned char lead);

// Any thread. Appends the Unicode scalar value code_point to out as UTF-8.
void append_code_point(std::string& out, char32_t code_point);

// Number of code points in valid UTF-8 text.
size_t count_code_points(std::string_view text);

// Number of UTF-16 code units the valid UTF-8 text takes.
size_t count_utf16_units(std::string_view text);

}  // namespace lumora::common
