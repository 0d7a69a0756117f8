// A started bridge: its listener, token, connections and the thread that serves them.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "bridge/connection.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::bridge {

// States: listening (start) -> stopped (destructor). A stop closes the listener and every
// connection on the bridge's thread, lets their tasks end and joins the thread.
class RunningBridge {
 public:
  // Any thread. A bridge on 127.0.0.1 at an ephemeral port with a new token, its connections
  // held to limits; none when the listener, the token or the thread cannot be made.
  static std::unique_ptr<RunningBridge> start(const proxy::ProxyState& proxy, BridgeLimits limits);
  // Any thread but the bridge's own. Stops and joins.
  ~RunningBridge();
  RunningBridge(const RunningBridge&) = delete;
  RunningBridge& operator=(const RunningBridge&) = delete;

  // Any thread. The proxy URL handed to the player.
  const std::string& url() const { return url_; }

 private:
  RunningBridge(const proxy::ProxyState& proxy, std::string token, BridgeLimits limits);

  BridgeShared shared_;  // first: outlives the connections the io_context may still hold
  asio::io_context io_{1};
  asio::ip::tcp::acceptor acceptor_{io_};
  asio::steady_timer pause_{io_};
  std::string url_;
  std::thread thread_;
};

}  // namespace lumora::bridge
