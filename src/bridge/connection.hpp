// One client connection of the bridge: its head read and checked, its SOCKS upstream dialled,
// then the copy in both directions. Everything here runs on the bridge's one thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include "proxy/proxy_state.hpp"

namespace lumora::bridge {

class Connection;

// What the accept loop and every connection of one bridge share.
struct BridgeShared {
  BridgeShared(const proxy::ProxyState& proxy, std::string token);
  ~BridgeShared();  // wipes the token
  BridgeShared(const BridgeShared&) = delete;
  BridgeShared& operator=(const BridgeShared&) = delete;

  const proxy::ProxyState& proxy;  // asked for the SOCKS upstream at every request
  std::string token;
  bool stopping = false;                        // set once by the stop; the accept loop ends
  std::unordered_set<Connection*> connections;  // the live ones, for the stop to close
};

// A client stream and, once dialled, its upstream; registered with the bridge while it lives.
class Connection {
 public:
  Connection(BridgeShared& shared, asio::ip::tcp::socket client);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Bridge thread. Closes both streams and cancels a lookup; every pending operation ends.
  void close();

  BridgeShared& shared;
  asio::ip::tcp::socket client;
  asio::ip::tcp::socket upstream;
  asio::ip::tcp::resolver resolver;
  bool closed = false;  // set by close(): nothing new is opened after it
};

// Bridge thread. Serves one accepted connection until both directions are finished or it is
// refused (with the 407 or 502 reply, or without a byte).
asio::awaitable<void> handle_bridge_connection(std::shared_ptr<Connection> connection);

}  // namespace lumora::bridge
