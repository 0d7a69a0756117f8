// Our SOCKS5 client (RFC 1928 with the user-name and password method of RFC 1929): the bytes of
// its requests and the handshake on a stream already connected to the SOCKS server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "common/result.hpp"

namespace lumora::bridge {

// Any thread. The CONNECT request for host:port: an IPv4 or IPv6 literal (brackets allowed) as
// an address, anything else as a domain name of 1 to 255 bytes.
Result<std::string> socks5_connect_request(std::string_view host, uint16_t port);

// Any thread. The RFC 1929 sub-negotiation for user and password, each at most 255 bytes.
Result<std::string> socks5_password_request(std::string_view user, std::string_view password);

// Bridge thread. Offers the password method when credentials (a password_request) are given,
// else no authentication, then sends request; an error unless the server grants the target.
asio::awaitable<Status> socks5_handshake(asio::ip::tcp::socket& socket, std::string request,
                                         std::optional<std::string> credentials);

}  // namespace lumora::bridge
