// Proxy authorisation of the bridge: Basic credentials, strict base64 and a comparison that
// takes the same time wherever the first difference lies.
#include "bridge/proxy_auth.hpp"

#include <cstdint>

#include "common/ascii.hpp"
#include "common/base64.hpp"
#include "common/utf8.hpp"

namespace lumora::bridge {
namespace {

// In lower case only by convention, since ascii_iequals compares without regard to case.
constexpr std::string_view kHeaderName = "proxy-authorization";

bool is_proxy_authorization_name(std::string_view name) {
  return ascii_iequals(common::trim_unicode(name), kHeaderName);
}

}  // namespace

// Folds every difference into one value instead of returning at the first, so the time taken does
// not show how much of a guessed token was right.
bool constant_time_equal(std::string_view a, std::string_view b) {
  const size_t longest = a.size() > b.size() ? a.size() : b.size();
  // Unequal sizes already count as a difference before a byte is looked at.
  unsigned difference = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < longest; ++i) {
    // Past the end of the shorter text a value above any byte stands in, so the missing position
    // differs even from a NUL byte.
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0x100;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0x200;
    difference |= x ^ y;
  }
  return difference == 0;
}

// Walks the head line by line. Lines with another scheme or undecodable base64 are passed over,
// but the first credentials that decode settle the answer, so a later matching line cannot rescue
// a wrong one.
bool check_proxy_authorization(std::string_view head, std::string_view token) {
  std::string expected;
  expected.reserve(kProxyUser.size() + 1 + token.size());
  expected.append(kProxyUser).append(":").append(token);
  size_t start = 0;
  while (start <= head.size()) {
    size_t end = head.find('\n', start);
    std::string_view line =
        head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Without a further line feed, start moves past head.size(), which ends the loop after this
    // last line.
    start = end == std::string_view::npos ? head.size() + 1 : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!is_proxy_authorization_name(line.substr(0, colon))) continue;
    std::string_view value = common::trim_unicode(line.substr(colon + 1));
    if (!value.starts_with("Basic ") && !value.starts_with("basic ")) continue;
    // Both accepted spellings of the scheme are six characters long, space included.
    std::optional<std::string> decoded = decode_canonical_base64(value.substr(6));
    if (!decoded) continue;
    const bool match = constant_time_equal(*decoded, expected);
    return match;
  }
  return false;
}

std::string strip_proxy_authorization(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    // The piece keeps its line end, so dropping it removes the whole line and keeping it changes
    // no byte.
    std::string_view piece = text.substr(start, end - start);
    start = end;
    const size_t colon = piece.find(':');
    if (colon != std::string_view::npos && is_proxy_authorization_name(piece.substr(0, colon)))
      continue;
    out.append(piece);
  }
  return out;
}

}  // namespace lumora::bridge
