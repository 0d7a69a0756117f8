// Exact reads and whole writes on a SOCKS server's stream, shared by the SOCKS4 and SOCKS5
// handshakes; a reply is read to its last byte and no further, so no tunnel byte is taken.
#pragma once

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

namespace lumora::bridge {

// Bridge thread. False when the stream fails first.
asio::awaitable<bool> socks_write(asio::ip::tcp::socket& socket, std::string_view bytes);

// Bridge thread. Reads exactly size bytes into out; false when the stream fails or ends first.
asio::awaitable<bool> socks_read(asio::ip::tcp::socket& socket, std::string& out, size_t size);

// Any thread. host without one pair of enclosing brackets.
std::string_view without_brackets(std::string_view host);

}  // namespace lumora::bridge
