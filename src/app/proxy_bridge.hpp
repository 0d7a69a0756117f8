// ProxyBridge: bridge_handle as the application state holds it. The loopback bridge sits in a
// layer above the state; it implements this and is installed at start.
#pragma once

#include <optional>
#include <string>

namespace lumora::app {

class ProxyBridge {
 public:
  // Destroying it stops the running bridge.
  virtual ~ProxyBridge() = default;
  // Any thread. The URL of the running bridge, starting one when none runs; none when it
  // cannot start.
  virtual std::optional<std::string> ensure() = 0;
  // Any thread. Stops the running bridge, if any.
  virtual void stop() = 0;
};

}  // namespace lumora::app
