// The bridge handle behind the application state's ProxyBridge.
#include "bridge/bridge.hpp"

namespace lumora::bridge {
namespace {

// Adapts the ProxyBridge interface to the bridge functions. Both calls pass the same handle_, so
// stop_bridge works on the very handle that ensure_bridge was given.
class HandleBridge final : public app::ProxyBridge {
 public:
  explicit HandleBridge(const proxy::ProxyState& proxy) : handle_(proxy) {}
  std::optional<std::string> ensure() override { return ensure_bridge(handle_); }
  void stop() override { stop_bridge(handle_); }

 private:
  BridgeHandle handle_;
};

}  // namespace

std::unique_ptr<app::ProxyBridge> make_proxy_bridge(const proxy::ProxyState& proxy) {
  return std::make_unique<HandleBridge>(proxy);
}

}  // namespace lumora::bridge
