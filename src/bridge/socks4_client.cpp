// SOCKS4 and 4a: one request, one reply of 8 bytes whose second byte says granted (90) or not.
#include "bridge/socks4_client.hpp"

#include <asio/ip/address.hpp>

#include "bridge/socks_io.hpp"

namespace lumora::bridge {
namespace {

constexpr char kSocks4Version = 0x04;
constexpr char kSocks4Connect = 0x01;
constexpr char kGranted = 90;
constexpr size_t kReplyBytes = 8;
constexpr size_t kNameLimit = 255;

}  // namespace

// Builds the whole request before anything is sent: version, command, port, address, user id and,
// for 4a, the name.
Result<std::string> socks4_connect_request(std::string_view host, uint16_t port,
                                           std::string_view user_id, bool with_name) {
  // A NUL ends the user id on the wire, so one inside it would make the server read the remainder
  // as another field.
  if (user_id.find('\0') != std::string_view::npos) return Err("the user id holds a NUL byte");
  // The port goes high byte first: 8080 is 0x1F90 and is sent as 0x1F, 0x90.
  std::string out{kSocks4Version, kSocks4Connect, static_cast<char>(port >> 8),
                  static_cast<char>(port & 0xFF)};
  asio::error_code error;
  const asio::ip::address address =
      asio::ip::make_address(std::string(without_brackets(host)), error);
  if (!error && address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.append(user_id).push_back('\0');
    return out;
  }
  // An address that parsed but is not IPv4 must be IPv6. Past this line the host is no literal,
  // only a name.
  if (!error) return Err("SOCKS4 carries no IPv6 address");
  if (!with_name) return Err("SOCKS4 needs the target's IPv4 address");
  if (host.empty() || host.size() > kNameLimit || host.find('\0') != std::string_view::npos)
    return Err("the target's name is empty, too long or holds a NUL byte");
  // 0.0.0.x with x not 0: the name follows the user id.
  out.append({0, 0, 0, 1});
  out.append(user_id).push_back('\0');
  out.append(host).push_back('\0');
  return out;
}

asio::awaitable<Status> socks4_handshake(asio::ip::tcp::socket& socket, std::string request) {
  auto send = socks_write(socket, request);
  if (!co_await std::move(send)) co_return Err("the SOCKS server closed the connection");
  std::string reply;
  // Asks for just the reply's 8 bytes, since what follows them belongs to the tunnel.
  auto answer = socks_read(socket, reply, kReplyBytes);
  if (!co_await std::move(answer)) co_return Err("the SOCKS server closed the connection");
  // The reply's first byte is 0, not the version number 4 of the request.
  if (reply[0] != 0) co_return Err("the server does not speak SOCKS4");
  if (reply[1] != kGranted) co_return Err("the SOCKS server refused the target");
  co_return Ok();
}

}  // namespace lumora::bridge
