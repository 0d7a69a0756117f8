// Password masking for the log and the diagnostics report: key=value and key: value forms in
// any letter case, JSON members, URL user information and the password segment of stream paths.
#include "diag/redact.hpp"

#include <array>

#include "common/ascii.hpp"
#include "common/utf8.hpp"

namespace lumora::diag {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::array<std::string_view, 2> kPasswordKeys = {"password", "passwd"};
constexpr std::array<std::string_view, 3> kStreamPathPrefixes = {"/live/", "/movie/", "/series/"};

// End of an unquoted value starting at i: the first white space, double quote or comma.
size_t value_end(std::string_view text, size_t i) {
  while (i < text.size() && text[i] != '"' && text[i] != ',' &&
         common::white_space_length(text, i) == 0)
    ++i;
  return i;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

size_t skip_blanks(std::string_view text, size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

// Length of a quote at text[i]: 1 for " or ', 2 for the escaped \" of JSON inside JSON, else 0.
size_t quote_len(std::string_view text, size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == '"' || text[i] == '\'') return 1;
  if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') return 2;
  return 0;
}

// End of a quoted value that begins at start, after its opening quote: the position of the
// matching closing quote, or the end of the text.
size_t quoted_end(std::string_view text, size_t start, std::string_view quote) {
  for (size_t i = start; i < text.size(); ++i) {
    if (quote.size() == 1 && text[i] == '\\') {
      ++i;  // an escaped character never closes the string
    } else if (text.compare(i, quote.size(), quote) == 0) {
      return i;
    }
  }
  return text.size();
}

// Masks the value after every password key.
std::string mask_key_values(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t key_len = 0;
    for (auto key : kPasswordKeys)
      if (ascii_istarts_with(text.substr(i), key)) key_len = key.size();
    if (key_len == 0) {
      ++i;
      continue;
    }
    size_t after_key = i + key_len;
    // A separator may follow the key's closing quote and blanks: "password": x, password = x.
    size_t m = skip_blanks(text, after_key + quote_len(text, after_key));
    if (m < text.size() && (text[m] == ':' || text[m] == '=')) {
      size_t start = skip_blanks(text, m + 1);
      size_t quote = quote_len(text, start);
      out.append(text, copied, start + quote - copied);
      out += kMask;
      if (quote > 0) {
        size_t end = quoted_end(text, start + quote, text.substr(start, quote));
        copied = end;
        i = end + quote;
      } else {
        copied = i = value_end(text, start);
      }
      continue;
    }
    // The bare key: whatever follows it up to a terminator gives way to "=***".
    out.append(text, copied, after_key - copied);
    out += '=';
    out += kMask;
    copied = i = value_end(text, after_key);
  }
  out.append(text, copied);
  return out;
}

// End of the authority starting at i: the first of / ? # white space, quotes or angle brackets.
size_t authority_end(std::string_view text, size_t i) {
  while (i < text.size()) {
    char c = text[i];
    if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        common::white_space_length(text, i) > 0)
      break;
    ++i;
  }
  return i;
}

// Masks the password of scheme://user:password@host.
std::string mask_url_userinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t pos = 0;
  while ((pos = text.find("://", pos)) != std::string_view::npos) {
    size_t start = pos + 3;
    size_t end = authority_end(text, start);
    pos = end;
    std::string_view authority = text.substr(start, end - start);
    size_t at = authority.rfind('@');
    if (at == std::string_view::npos) continue;
    size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) continue;
    out.append(text, copied, start + colon + 1 - copied);
    out += kMask;
    copied = start + at;
  }
  out.append(text, copied);
  return out;
}

// End of the path segment starting at i, or npos when white space or a quote comes first or no
// "/" closes it.
size_t segment_end(std::string_view text, size_t i) {
  while (i < text.size()) {
    if (text[i] == '/') return i;
    if (text[i] == '"' || text[i] == '\'' || common::white_space_length(text, i) > 0) break;
    ++i;
  }
  return std::string_view::npos;
}

// Masks <pass> in /live/<user>/<pass>/ and the same forms under /movie/ and /series/.
std::string mask_stream_paths(std::string_view text) {
  std::string out(text);
  for (auto prefix : kStreamPathPrefixes) {
    size_t pos = 0;
    while ((pos = out.find(prefix, pos)) != std::string::npos) {
      size_t user_start = pos + prefix.size();
      pos = user_start;
      size_t user_end = segment_end(out, user_start);
      if (user_end == std::string::npos || user_end == user_start) continue;
      size_t pass_end = segment_end(out, user_end + 1);
      if (pass_end == std::string::npos || pass_end == user_end + 1) continue;
      out.replace(user_end + 1, pass_end - user_end - 1, kMask);
      pos = user_end + 1 + kMask.size();
    }
  }
  return out;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  return mask_key_values(mask_stream_paths(mask_url_userinfo(text)));
}

}  // namespace lumora::diag
