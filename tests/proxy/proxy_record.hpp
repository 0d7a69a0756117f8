// Builds a ProxyConfig in one line for the proxy tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "proxy/proxy_config.hpp"

namespace lumora::proxy {

inline ProxyConfig record(bool enabled, std::string scheme, std::string host, uint16_t port,
                          std::optional<std::string> username = std::nullopt,
                          std::optional<std::string> password = std::nullopt) {
  return ProxyConfig{enabled, std::move(scheme),   std::move(host),
                     port,    std::move(username), std::move(password)};
}

}  // namespace lumora::proxy
