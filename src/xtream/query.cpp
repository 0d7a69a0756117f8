// Form encoding of the query and path-segment encoding of credentials.
#include "xtream/query.hpp"

#include "common/hex.hpp"

namespace lumora::xtream {
namespace {

// Builds query strings and path segments from raw bytes. Both encoders walk the text byte by byte,
// keep a small set of ASCII characters and send the rest through percent; they differ in the marks
// they keep and in how they write a space. append_query form-encodes the names and values itself,
// so the pairs from request_pairs must be handed over raw.
bool is_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void percent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHexUpper[c >> 4]);
  out.push_back(kHexUpper[c & 0xF]);
}

}  // namespace

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Read as unsigned char, so bytes from 0x80 up give a valid index in percent: 0xF1 becomes %F1.
  for (unsigned char c : text) {
    if (is_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      out.push_back(static_cast<char>(c));
    else if (c == ' ')
      out.push_back('+');
    else
      percent(out, c);
  }
  return out;
}

std::string append_query(std::string_view address, const QueryPairs& pairs) {
  std::string_view fragment;
  if (size_t hash = address.find('#'); hash != std::string_view::npos) {
    fragment = address.substr(hash);
    address = address.substr(0, hash);
  }
  std::string out(address);
  // "a" and "a?" both become "a?x=1", "a?b=2" becomes "a?b=2&x=1", and "a#f" becomes "a?x=1#f".
  size_t question = address.find('?');
  bool first = true;
  if (question == std::string_view::npos)
    out.push_back('?');
  else if (question + 1 < address.size())
    first = false;
  for (const auto& [name, value] : pairs) {
    if (!first) out.push_back('&');
    first = false;
    out += form_urlencode(name);
    out.push_back('=');
    out += form_urlencode(value);
  }
  out += fragment;
  return out;
}

QueryPairs request_pairs(std::string_view username, std::string_view password,
                         std::string_view action, const QueryPairs& extras) {
  QueryPairs pairs{{"username", std::string(username)}, {"password", std::string(password)}};
  if (!action.empty()) pairs.emplace_back("action", std::string(action));
  for (const auto& pair : extras) pairs.push_back(pair);
  return pairs;
}

std::string encode_path_segment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      percent(out, c);
  }
  return out;
}

}  // namespace lumora::xtream
