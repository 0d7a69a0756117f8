// Socket addresses of the C library as Asio addresses.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>

#include <asio/ip/address.hpp>

namespace lumora {

// The address of an AF_INET or AF_INET6 socket address; none for any other family.
inline std::optional<asio::ip::address> to_ip_address(const sockaddr* address) {
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET) {
    asio::ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
    return asio::ip::address_v4(bytes);
  }
  if (address->sa_family == AF_INET6) {
    asio::ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    return asio::ip::address_v6(bytes);
  }
  return std::nullopt;
}

}  // namespace lumora
