// Starting the bridge (listener, token, accept loop on a thread of its own) and stopping it.
#include "bridge/running_bridge.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <list>
#include <system_error>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "bridge/proxy_auth.hpp"
#include "bridge/token.hpp"

namespace lumora::bridge {
namespace {

using asio::ip::tcp;

// After a failed accept (out of descriptors, say) the loop waits this long before the next one
// rather than spin.
constexpr std::chrono::milliseconds kAcceptRetryPauseMs{50};

// Before a new connection is taken in: when the unauthenticated have their whole share, or every
// place is taken, the oldest of them is closed, so that the player, which holds the token, always
// gets in however many others connect and wait.
void make_room(BridgeShared& shared) {
  const std::list<Connection*>& waiting = shared.unauthenticated;
  if (waiting.empty()) return;
  if (waiting.size() >= shared.limits.max_unauthenticated ||
      shared.connections.size() >= shared.limits.max_connections)
    waiting.front()->close();
}

asio::awaitable<void> bridge_accept_loop(BridgeShared& shared, tcp::acceptor& acceptor,
                                         asio::steady_timer& pause) {
  for (;;) {
    asio::error_code error;
    auto accept = acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    tcp::socket socket = co_await std::move(accept);
    if (shared.stopping) co_return;
    if (error) {
      pause.expires_after(kAcceptRetryPauseMs);
      auto wait = pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
      co_await std::move(wait);
      if (shared.stopping) co_return;
      continue;
    }
    make_room(shared);
    if (shared.connections.size() >= shared.limits.max_connections) {
      socket.close(error);  // every place holds the token: the excess, at once
      continue;
    }
    auto connection = std::make_shared<Connection>(shared, std::move(socket));
    asio::co_spawn(acceptor.get_executor(), handle_bridge_connection(std::move(connection)),
                   asio::detached);
  }
}

}  // namespace

RunningBridge::RunningBridge(const proxy::ProxyState& proxy, std::string token, BridgeLimits limits)
    : shared_(proxy, std::move(token), limits) {}

std::unique_ptr<RunningBridge> RunningBridge::start(const proxy::ProxyState& proxy,
                                                    BridgeLimits limits) {
  Result<std::string> token = make_token();
  if (!token) return nullptr;
  std::unique_ptr<RunningBridge> bridge(new RunningBridge(proxy, std::move(*token), limits));
  wipe_secret(*token);

  asio::error_code error;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  bridge->acceptor_.open(loopback.protocol(), error);
  if (!error) bridge->acceptor_.bind(loopback, error);
  if (!error) bridge->acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (!error) bridge->acceptor_.non_blocking(true, error);
  const tcp::endpoint local = error ? tcp::endpoint() : bridge->acceptor_.local_endpoint(error);
  if (error) return nullptr;
  bridge->url_ = "http://" + std::string(kProxyUser) + ":" + bridge->shared_.token +
                 "@127.0.0.1:" + std::to_string(local.port());

  asio::co_spawn(bridge->io_,
                 bridge_accept_loop(bridge->shared_, bridge->acceptor_, bridge->pause_),
                 asio::detached);
  try {
    RunningBridge* self = bridge.get();
    bridge->thread_ = std::thread([self] {
      // run() returns once the stop has let every task end.
      for (;;) {
        try {
          self->io_.run();
          return;
        } catch (const std::exception&) {
          // A task that threw is gone; the others go on.
        }
      }
    });
  } catch (const std::system_error& e) {
    // The play that asked is refused; the reason is told here, where it is known.
    std::fprintf(stderr, "proxy bridge: no thread for it: %s\n", e.what());
    return nullptr;
  }
  return bridge;
}

RunningBridge::~RunningBridge() {
  if (thread_.joinable()) {
    asio::post(io_, [this] {
      shared_.stopping = true;
      asio::error_code ignored;
      acceptor_.close(ignored);
      pause_.cancel();
      // A closed connection leaves the set: close from a copy.
      const std::vector<Connection*> open(shared_.connections.begin(), shared_.connections.end());
      for (Connection* connection : open) connection->close();
    });
    thread_.join();
  }
  wipe_secret(url_);
}

}  // namespace lumora::bridge
