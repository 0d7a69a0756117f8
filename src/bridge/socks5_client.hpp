// Our SOCKS5 client (RFC 1928 with the user-name and password method of RFC 1929): a stream to
// a target through the SOCKS server of the proxy in use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "common/result.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::bridge {

// Any thread. The CONNECT request for host:port: an IPv4 or IPv6 literal (brackets allowed) as
// an address, anything else as a domain name of 1 to 255 bytes.
Result<std::string> socks5_connect_request(std::string_view host, uint16_t port);

// Any thread. The RFC 1929 sub-negotiation for user and password, each at most 255 bytes.
Result<std::string> socks5_password_request(std::string_view user, std::string_view password);

// Bridge thread. Connects socket to host:port through upstream's SOCKS5 server: with RFC 1929
// credentials when the user name is not empty and a password is set, else without
// authentication. The caller owns socket and resolver so that it can close them to stop the
// attempt; closed, read before every new connection attempt, says it has done so. Any failure
// is an error text.
asio::awaitable<Status> connect_socks_upstream(asio::ip::tcp::socket& socket,
                                               asio::ip::tcp::resolver& resolver,
                                               const bool& closed, std::string host, uint16_t port,
                                               proxy::SocksUpstream upstream);

}  // namespace lumora::bridge
