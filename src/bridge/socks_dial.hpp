// The bridge's dial of a target through the SOCKS server of the proxy it is given, in the SOCKS
// version its scheme names (proxy::proxy_kind).
#pragma once

#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "common/result.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::bridge {

// Bridge thread. Connects socket to host:port through upstream's SOCKS server. SOCKS5: with RFC
// 1929 credentials when the user name is not empty (an absent password sent empty, as libcurl
// does), else without authentication. SOCKS4: the user name (if any) as user id; a target name is
// looked up here (4a hands it to the server). The caller owns socket and resolver so that it can
// close them to stop the attempt; stopped, read before every lookup and connection attempt, says it
// has done so. Any failure is an error text.
asio::awaitable<Status> connect_socks_upstream(asio::ip::tcp::socket& socket,
                                               asio::ip::tcp::resolver& resolver,
                                               const bool& stopped, std::string host, uint16_t port,
                                               proxy::SocksUpstream upstream);

}  // namespace lumora::bridge
