// ASCII letter case: folding and comparison where a protocol ignores case (header names, host
// names, keys), never for user text (that folds as Unicode).
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace lumora {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// a and b are equal once ASCII letters are folded.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// text begins with prefix once ASCII letters are folded.
constexpr bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

// A text an HTTP header value can carry as it is: visible ASCII, blanks and tabs.
constexpr bool is_header_value_safe(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

}  // namespace lumora
