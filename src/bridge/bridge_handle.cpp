// bridge_handle: starting the bridge on first need, reusing it while it runs, stopping it.
#include "bridge/bridge.hpp"

#include "bridge/running_bridge.hpp"

namespace lumora::bridge {

BridgeHandle::BridgeHandle(const proxy::ProxyState& proxy, BridgeLimits limits)
    : proxy_(proxy), limits_(limits) {}

BridgeHandle::~BridgeHandle() {
  stop_bridge(*this);
}

std::optional<std::string> ensure_bridge(BridgeHandle& handle) {
  std::lock_guard lock(handle.mutex_);
  if (!handle.running_) handle.running_ = RunningBridge::start(handle.proxy_, handle.limits_);
  if (!handle.running_) return std::nullopt;
  return handle.running_->url();
}

void stop_bridge(BridgeHandle& handle) {
  std::unique_ptr<RunningBridge> running;
  {
    std::lock_guard lock(handle.mutex_);
    running = std::move(handle.running_);
  }
  // Joined outside the lock: a stop waiting on a SOCKS server's name lookup never holds up an
  // ensure_bridge on the main thread, which then starts a bridge of its own.
  running.reset();
}

}  // namespace lumora::bridge
