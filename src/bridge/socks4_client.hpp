// Our SOCKS4 client, and its 4a extension that hands the server a host name to resolve: the
// CONNECT request with a user id, and the 8-byte reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "common/result.hpp"

namespace lumora::bridge {

// Any thread. The CONNECT request for host:port with user_id. An IPv4 literal goes as the
// address; with with_name (4a) anything else goes as a name of 1 to 255 bytes. SOCKS4 carries no
// IPv6 address: an IPv6 literal, or a name without with_name, is an error, as is a NUL byte.
Result<std::string> socks4_connect_request(std::string_view host, uint16_t port,
                                           std::string_view user_id, bool with_name);

// Bridge thread. Sends request on socket, connected to the SOCKS server, and reads the reply;
// an error unless the server grants the connection.
asio::awaitable<Status> socks4_handshake(asio::ip::tcp::socket& socket, std::string request);

}  // namespace lumora::bridge
