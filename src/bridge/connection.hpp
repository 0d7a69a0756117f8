// One client connection of the bridge: its head read and checked, its SOCKS upstream dialled,
// then the copy in both directions. Everything here runs on the bridge's one thread.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <unordered_set>

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "bridge/limits.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::bridge {

class Connection;

// What the accept loop and every connection of one bridge share.
struct BridgeShared {
  BridgeShared(const proxy::ProxyState& proxy, std::string token, BridgeLimits limits);
  ~BridgeShared();  // wipes the token
  BridgeShared(const BridgeShared&) = delete;
  BridgeShared& operator=(const BridgeShared&) = delete;

  const proxy::ProxyState& proxy;  // asked for the SOCKS upstream at every request
  std::string token;
  const BridgeLimits limits;
  bool stopping = false;                        // set once by the stop; the accept loop ends
  std::unordered_set<Connection*> connections;  // the open ones, for the cap and the stop
  std::list<Connection*> unauthenticated;       // the open ones yet to show the token, oldest first
};

// A client stream and, once dialled, its upstream; registered with the bridge while it is open,
// and among the unauthenticated until its head shows the token. Always owned by a shared_ptr:
// its timer and its watch hold it weakly.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  enum class Deadline { Head, Dial };

  Connection(BridgeShared& shared, asio::ip::tcp::socket client);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Bridge thread. Closes both streams, cancels a lookup and the deadline and leaves the
  // bridge's lists; every pending operation ends.
  void close();

  // Bridge thread. Its head showed the token: it no longer gives way to new connections.
  void authenticated();

  // Bridge thread. Starts the head's or the dial's time-out (replacing one running). When it
  // passes, the head's closes the connection; the dial's stops only the dial, so the client can
  // still be told.
  void arm_deadline(Deadline which);
  void disarm_deadline();

  // Bridge thread. While the SOCKS dial runs, what the client sends is read into early; the
  // client's end or a failed read closes the connection, which ends the dial.
  void watch_client();
  void stop_watching();

  BridgeShared& shared;
  asio::ip::tcp::socket client;
  asio::ip::tcp::socket upstream;
  asio::ip::tcp::resolver resolver;
  std::string early;          // bytes read past the head, not yet passed on
  bool closed = false;        // set by close(): nothing new is opened after it
  bool dial_stopped = false;  // set by close() and the dial's time-out: the dial opens nothing

 private:
  void on_client_readable();
  void leave_lists();

  std::list<Connection*>::iterator unauthenticated_at_;
  bool in_unauthenticated_ = true;
  asio::steady_timer deadline_;
  unsigned deadline_round_ = 0;  // a wait that fired after its disarm finds another round
  bool watching_ = false;
};

// Bridge thread. Serves one accepted connection until both directions are finished or it is
// refused (with the 407 or 502 reply, or without a byte).
asio::awaitable<void> handle_bridge_connection(std::shared_ptr<Connection> connection);

}  // namespace lumora::bridge
