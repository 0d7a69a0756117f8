// URL parsing through libcurl's URL API, with the browser reading of numeric IPv4 hosts.
#include "net/http_url.hpp"
#include "common/hex.hpp"

#include <vector>

#include "net/http_curl.hpp"

namespace lumora::net {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return hex_value(c) >= 0;
}

// One part of a numeric host: decimal, 0x-hex (possibly empty after 0x) or 0-octal.
std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  // An empty part, as in "1..2", is no number, so the whole host fails.
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    // A lone "0" stays decimal. "010" is read as octal 8, and "08" fails below because 8 is no
    // octal digit.
    base = 8;
    part.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char c : part) {
    int digit;
    if (base == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (base == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (base == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // The clamp also keeps the next round's multiplication far from 64-bit overflow. It equals the
    // limit of a one-part host, the largest limit there is, so a clamped part is still refused.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // saturate: too large either way
  }
  return value;
}

// Tells only whether a part claims to be a number, by a looser test than parse_ipv4_number: "08"
// passes here and fails there, which marks a host as broken IPv4 instead of a name.
bool is_number_text(std::string_view part) {
  if (part.empty()) return false;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    for (char c : part.substr(2))
      if (!is_hex(c)) return false;
    return true;
  }
  for (char c : part)
    if (!is_digit(c)) return false;
  return true;
}

std::string curl_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  // libcurl allocated the text, so the owner frees it with curl_free once the copy is made. A part
  // the URL lacks comes back as "", the same as an empty one.
  CurlText owner(text);
  return std::string(text);
}

std::string dotted(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace

std::optional<uint32_t> parse_ipv4_host(std::string_view host, bool* ends_in_number) {
  if (ends_in_number) *ends_in_number = false;
  // Every trailing full stop goes (browsers drop one): "127.0.0.1.." must not pass as a name.
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? host.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Only the last part decides: "1.2.3.example" is a name and leaves the flag false. An empty host
  // gives one empty part and ends here too.
  if (parts.empty() || !is_number_text(parts.back())) return std::nullopt;
  // From here on each failure means a broken IPv4 host, which parse_url refuses instead of passing
  // on as a name.
  if (ends_in_number) *ends_in_number = true;
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all bytes the earlier ones leave: below 2^32 when alone, 2^24 after one
  // part, 2^8 after three. So "127.1" becomes 127 << 24 plus 1, which is 127.0.0.1.
  uint64_t last_limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::optional<ParsedUrl> parse_url(std::string_view text) {
  ensure_curl_global();
  CurlUrl handle(curl_url());
  if (!handle) return std::nullopt;
  std::string owned(text);
  // c_str() would end at an embedded NUL, and libcurl would then read a shorter URL than the
  // caller passed.
  if (owned.find('\0') != std::string::npos) return std::nullopt;
  if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK)
    return std::nullopt;
  ParsedUrl parsed;
  parsed.host = curl_part(handle.get(), CURLUPART_HOST);
  if (!parsed.host.empty() && parsed.host.front() != '[') {
    bool numeric = false;
    auto ipv4 = parse_ipv4_host(parsed.host, &numeric);
    if (numeric && !ipv4) return std::nullopt;
    if (ipv4) {
      std::string host = dotted(*ipv4);
      if (host != parsed.host) {
        // Written back into the handle before the URL is read below, so that parsed.url and
        // parsed.host name the same address.
        if (curl_url_set(handle.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK)
          return std::nullopt;
        parsed.host = host;
      }
    }
  }
  parsed.url = curl_part(handle.get(), CURLUPART_URL);
  parsed.scheme = curl_part(handle.get(), CURLUPART_SCHEME);
  // Without a default-port flag libcurl reports only an explicit port, so "" means none was
  // written and effective_port picks the scheme's default.
  std::string port = curl_part(handle.get(), CURLUPART_PORT);
  if (!port.empty()) parsed.port = static_cast<uint16_t>(std::stoul(port));
  if (parsed.url.empty() || parsed.scheme.empty()) return std::nullopt;
  return parsed;
}

std::optional<uint16_t> effective_port(const ParsedUrl& url) {
  if (url.port) return url.port;
  if (url.scheme == "http" || url.scheme == "ws") return 80;
  if (url.scheme == "https" || url.scheme == "wss") return 443;
  if (url.scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace lumora::net
