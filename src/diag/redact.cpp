// Password masking for the log and the diagnostics report, in one pass over the text: the value
// after a password key (key=value and key: value in any letter case, JSON members), URL user
// information and the password segment of stream paths. A masked value ends where its own
// syntax ends; where that is unclear, it ends later rather than sooner.
#include "diag/redact.hpp"

#include <array>
#include <optional>

#include "common/ascii.hpp"
#include "common/utf8.hpp"

namespace lumora::diag {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kBareKeyMask = "=***";
constexpr std::array<std::string_view, 2> kPasswordKeys = {"password", "passwd"};
constexpr std::array<std::string_view, 3> kStreamPathPrefixes = {"/live/", "/movie/", "/series/"};
// Characters that may follow the closing quote of a value; any other means the quote belongs
// to the value.
constexpr std::string_view kAfterClosingQuote = ",;}])>&\"'\\";

// The bytes [start, end) give way to replacement; the scan goes on at end.
struct Span {
  size_t start;
  size_t end;
  std::string_view replacement = kMask;
};

bool is_line_end(char c) {
  return c == '\n' || c == '\r';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

size_t skip_blanks(std::string_view text, size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

size_t line_end(std::string_view text, size_t i) {
  while (i < text.size() && !is_line_end(text[i])) ++i;
  return i;
}

size_t backslash_run(std::string_view text, size_t i) {
  size_t start = i;
  while (i < text.size() && text[i] == '\\') ++i;
  return i - start;
}

bool is_quote(std::string_view text, size_t i) {
  return i < text.size() && (text[i] == '"' || text[i] == '\'');
}

// True when a value's closing quote may stand right before text[i].
bool may_follow_value(std::string_view text, size_t i) {
  return i >= text.size() || common::white_space_length(text, i) > 0 ||
         kAfterClosingQuote.find(text[i]) != std::string_view::npos;
}

// End of the quoted value that starts at start, after its opening quote: quote preceded by
// `escapes` backslashes (0 plain, 1 for JSON inside JSON, 3 one level deeper). The value ends
// before the escapes of the first such quote that is itself unescaped and followed by what may
// follow a value; an unterminated value ends with its line.
size_t quoted_value_end(std::string_view text, size_t start, char quote, size_t escapes) {
  // At this level an escaped backslash takes 2 * (escapes + 1) backslashes, so a closing quote
  // has `escapes` backslashes beyond whole escaped ones.
  const size_t escaped_backslash = 2 * (escapes + 1);
  size_t run = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (is_line_end(c)) return i;
    if (c == '\\') {
      ++run;
      continue;
    }
    if (c == quote && run % escaped_backslash == escapes && may_follow_value(text, i + 1))
      return i - escapes;
    run = 0;
  }
  return text.size();
}

// End of the value of a URL query parameter starting at i: the URL ends at white space or a
// quote.
size_t query_value_end(std::string_view text, size_t i) {
  while (i < text.size() && text[i] != '"' && common::white_space_length(text, i) == 0) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') break;
    ++i;
  }
  return i;
}

// End of the suffix glued to a bare key: the first white space, double quote or comma.
size_t bare_suffix_end(std::string_view text, size_t i) {
  while (i < text.size() && text[i] != '"' && text[i] != ',' &&
         common::white_space_length(text, i) == 0)
    ++i;
  return i;
}

// The value after a password key at i.
std::optional<Span> key_value(std::string_view text, size_t i) {
  size_t key_len = 0;
  for (auto key : kPasswordKeys) {
    if (ascii_istarts_with(text.substr(i), key)) {
      key_len = key.size();
      break;
    }
  }
  if (key_len == 0) return std::nullopt;
  size_t after_key = i + key_len;

  // A separator may follow the key's closing quote and blanks: "password": x, password = x,
  // \"password\":\"x\".
  size_t m = after_key + backslash_run(text, after_key);
  m = is_quote(text, m) ? m + 1 : after_key;
  m = skip_blanks(text, m);
  if (m >= text.size() || (text[m] != ':' && text[m] != '=')) {
    // The bare key: whatever is glued to it gives way to "=***".
    return Span{after_key, bare_suffix_end(text, after_key), kBareKeyMask};
  }

  size_t start = skip_blanks(text, m + 1);
  size_t escapes = backslash_run(text, start);
  if (is_quote(text, start + escapes)) {
    size_t value = start + escapes + 1;
    return Span{value, quoted_value_end(text, value, text[start + escapes], escapes)};
  }
  bool in_query =
      i > 0 && (text[i - 1] == '?' || text[i - 1] == '&') && m == after_key && text[m] == '=';
  return Span{start, in_query ? query_value_end(text, start) : line_end(text, start)};
}

// The password of scheme://user:password@host at the "://" at i: from the first colon of the
// user information to its last "@". White space may stand in the password, not before it.
std::optional<Span> url_password(std::string_view text, size_t i) {
  if (text.compare(i, 3, "://") != 0) return std::nullopt;
  size_t colon = std::string_view::npos;
  size_t at = std::string_view::npos;
  for (size_t j = i + 3; j < text.size();) {
    char c = text[j];
    if (c == '/' || c == '?' || c == '#' || c == '"' || c == '<' || c == '>' || is_line_end(c))
      break;
    size_t blank = common::white_space_length(text, j);
    if (blank > 0) {
      if (colon == std::string_view::npos) break;
      j += blank;
      continue;
    }
    if (c == ':' && colon == std::string_view::npos) colon = j;
    if (c == '@') at = j;
    ++j;
  }
  if (colon == std::string_view::npos || at == std::string_view::npos || at < colon)
    return std::nullopt;
  return Span{colon + 1, at};
}

// The <pass> of /live/<user>/<pass>/ (and /movie/, /series/) at i: the user segment holds no
// white space or quote, the password runs to the next "/" on its line.
std::optional<Span> stream_password(std::string_view text, size_t i) {
  for (auto prefix : kStreamPathPrefixes) {
    if (text.compare(i, prefix.size(), prefix) != 0) continue;
    size_t user_start = i + prefix.size();
    size_t j = user_start;
    while (j < text.size() && text[j] != '/') {
      if (text[j] == '"' || text[j] == '\'' || common::white_space_length(text, j) > 0)
        return std::nullopt;
      ++j;
    }
    if (j >= text.size() || j == user_start) return std::nullopt;
    size_t pass_start = j + 1;
    size_t k = pass_start;
    while (k < text.size() && text[k] != '/' && !is_line_end(text[k])) ++k;
    if (k >= text.size() || text[k] != '/' || k == pass_start) return std::nullopt;
    return Span{pass_start, k};
  }
  return std::nullopt;
}

}  // namespace

std::string redact_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  // Every look ahead either masks what it read, moving i past it, or stops at a character it
  // cannot start inside again ("/" for paths and URLs, a line end for values): one pass.
  while (i < text.size()) {
    std::optional<Span> span;
    switch (text[i]) {
      case ':':
        span = url_password(text, i);
        break;
      case '/':
        span = stream_password(text, i);
        break;
      case 'p':
      case 'P':
        span = key_value(text, i);
        break;
      default:
        break;
    }
    if (!span) {
      ++i;
      continue;
    }
    out.append(text, copied, span->start - copied);
    out += span->replacement;
    copied = span->end;
    i = span->end;
  }
  out.append(text, copied);
  return out;
}

}  // namespace lumora::diag
