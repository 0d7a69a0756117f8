// Absolute URLs as the HTTP clients and the address guard read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::net {

struct ParsedUrl {
  std::string url;               // the whole URL as the parser writes it back
  std::string scheme;            // lower case
  std::string host;              // as written (IPv6 literals keep their brackets); may be empty
  std::optional<uint16_t> port;  // the explicit port, if any
};

// Any thread. Parses an absolute URL of any scheme. Numeric IPv4 host forms (2130706433,
// 0x7f.1, 127.1, with or without trailing full stops) become dotted decimal, as browsers read
// them; a host that ends in a number but is no IPv4 address makes the URL unreadable.
std::optional<ParsedUrl> parse_url(std::string_view text);

// Any thread. The port of a URL: its explicit port, else the default of its scheme
// (http 80, https 443, ws 80, wss 443, ftp 21), else none.
std::optional<uint16_t> effective_port(const ParsedUrl& url);

// Any thread. Reads a host the way URL parsers read IPv4 hosts: one to four parts of decimal,
// 0x-hex or 0-octal numbers; trailing full stops are ignored. Returns the address in host
// order, or none when the text is no IPv4 form. `ends_in_number` tells whether the text must
// be read as IPv4 (a last part that is a number) even when it fails to.
std::optional<uint32_t> parse_ipv4_host(std::string_view host, bool* ends_in_number = nullptr);

}  // namespace lumora::net
