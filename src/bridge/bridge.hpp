// The loopback proxy bridge: an HTTP proxy on 127.0.0.1, guarded by a per-start token, that
// carries the player's requests through the SOCKS proxy in use, or without one the desktop's
// (the player takes only an HTTP proxy). At most one runs per handle; it runs on a thread of its
// own.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/proxy_bridge.hpp"
#include "bridge/limits.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::bridge {

class RunningBridge;

// bridge_handle: the slot of the running bridge. Destroying the handle stops the bridge.
class BridgeHandle {
 public:
  // proxy must outlive the handle: each request reads the SOCKS upstream from it anew. Every
  // bridge the handle starts holds its connections to limits.
  explicit BridgeHandle(const proxy::ProxyState& proxy, BridgeLimits limits = {});
  ~BridgeHandle();
  BridgeHandle(const BridgeHandle&) = delete;
  BridgeHandle& operator=(const BridgeHandle&) = delete;

 private:
  friend std::optional<std::string> ensure_bridge(BridgeHandle& handle);
  friend void stop_bridge(BridgeHandle& handle);

  const proxy::ProxyState& proxy_;
  const BridgeLimits limits_;
  std::mutex mutex_;
  std::unique_ptr<RunningBridge> running_;
};

// Any thread (play_url on the main thread). The URL "http://x:<token>@127.0.0.1:<port>" of the
// running bridge, starting one (new port, new token) when none runs; none when it cannot start.
std::optional<std::string> ensure_bridge(BridgeHandle& handle);

// Any thread (set_proxy_config's hook, shutdown). Stops the running bridge, if any: closes its
// listener and every connection and tunnel, and returns once its thread has been joined.
void stop_bridge(BridgeHandle& handle);

// Any thread (start-up). bridge_handle as the application state holds it: a BridgeHandle on
// proxy, which must outlive it.
std::unique_ptr<app::ProxyBridge> make_proxy_bridge(const proxy::ProxyState& proxy);

}  // namespace lumora::bridge
