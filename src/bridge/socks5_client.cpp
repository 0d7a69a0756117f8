// SOCKS5: the method greeting, RFC 1929 credentials when there are some, and the CONNECT
// request, with the replies read exactly so no tunnel byte is taken.
#include "bridge/socks5_client.hpp"

#include <asio/ip/address.hpp>

#include "bridge/socks_io.hpp"

namespace lumora::bridge {
namespace {

using asio::ip::tcp;

constexpr char kVersion = 0x05;
constexpr char kMethodNone = 0x00;
constexpr char kMethodPassword = 0x02;
constexpr char kPasswordVersion = 0x01;
constexpr char kCommandConnect = 0x01;
constexpr char kAddressV4 = 0x01;
constexpr char kAddressName = 0x03;
constexpr char kAddressV6 = 0x04;

}  // namespace

// Tries the host as an address literal first, and falls back to a name that the SOCKS server
// resolves.
Result<std::string> socks5_connect_request(std::string_view host, uint16_t port) {
  std::string out{kVersion, kCommandConnect, 0x00};
  asio::error_code error;
  const asio::ip::address address =
      asio::ip::make_address(std::string(without_brackets(host)), error);
  if (!error && address.is_v4()) {
    out.push_back(kAddressV4);
    const auto bytes = address.to_v4().to_bytes();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else if (!error && address.is_v6() && address.to_v6().scope_id() == 0) {
    out.push_back(kAddressV6);
    const auto bytes = address.to_v6().to_bytes();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else {
    if (host.empty() || host.size() > 255) return Err("the target's name is too long or empty");
    out.push_back(kAddressName);
    // The length is a single byte, hence the limit of 255; "example.com" is preceded by 11.
    out.push_back(static_cast<char>(host.size()));
    out.append(host);
  }
  // The port goes high byte first: 443 is 0x01BB and is sent as 0x01, 0xBB.
  out.push_back(static_cast<char>(port >> 8));
  out.push_back(static_cast<char>(port & 0xFF));
  return out;
}

Result<std::string> socks5_password_request(std::string_view user, std::string_view password) {
  // Each length must fit in one byte. An empty password is allowed and goes as length 0, but an
  // empty user is not.
  if (user.empty() || user.size() > 255 || password.size() > 255)
    return Err("the SOCKS credentials are too long");
  std::string out{kPasswordVersion, static_cast<char>(user.size())};
  out.append(user);
  out.push_back(static_cast<char>(password.size()));
  out.append(password);
  return out;
}

// Each step waits for the server's answer before the next is sent. credentials is written as it
// stands, so it must already be a complete message as socks5_password_request builds it.
asio::awaitable<Status> socks5_handshake(tcp::socket& socket, std::string request,
                                         std::optional<std::string> credentials) {
  // With credentials both methods are offered, as libcurl does: a server that wants none
  // takes the connection without them.
  const std::string greeting = credentials
                                   ? std::string{kVersion, 0x02, kMethodNone, kMethodPassword}
                                   : std::string{kVersion, 0x01, kMethodNone};
  std::string reply;
  auto greet = socks_write(socket, greeting);
  if (!co_await std::move(greet)) co_return Err("the SOCKS server closed the connection");
  auto chosen = socks_read(socket, reply, 2);
  if (!co_await std::move(chosen)) co_return Err("the SOCKS server closed the connection");
  if (reply[0] != kVersion) co_return Err("the server does not speak SOCKS5");
  // The password method counts only when it was offered; a server that picks it without
  // credentials on our side is refused below.
  const bool with_password = credentials && reply[1] == kMethodPassword;
  if (reply[1] != kMethodNone && !with_password)
    co_return Err("the SOCKS server accepts none of our authentication methods");

  if (with_password) {
    auto send_credentials = socks_write(socket, *credentials);
    if (!co_await std::move(send_credentials))
      co_return Err("the SOCKS server closed the connection");
    auto verdict = socks_read(socket, reply, 2);
    if (!co_await std::move(verdict)) co_return Err("the SOCKS server closed the connection");
    // Any status but 0 is a refusal, and the CONNECT request is then never sent.
    if (reply[1] != 0x00) co_return Err("the SOCKS server refused the credentials");
  }

  auto send_request = socks_write(socket, request);
  if (!co_await std::move(send_request)) co_return Err("the SOCKS server closed the connection");
  // The first four bytes are the version, the result, a reserved byte and the address type. The
  // type decides how many more bytes the reply has.
  auto answer = socks_read(socket, reply, 4);
  if (!co_await std::move(answer)) co_return Err("the SOCKS server closed the connection");
  if (reply[0] != kVersion) co_return Err("the server does not speak SOCKS5");
  if (reply[1] != 0x00) co_return Err("the SOCKS server refused the target");
  // What is left is the bound address and its 2-byte port: 6 bytes for IPv4, 18 for IPv6.
  size_t rest = 0;
  if (reply[3] == kAddressV4) {
    rest = 4 + 2;
  } else if (reply[3] == kAddressV6) {
    rest = 16 + 2;
  } else if (reply[3] == kAddressName) {
    // A name is preceded by its length byte, which has to be read before the rest can be sized.
    auto name_length = socks_read(socket, reply, 1);
    if (!co_await std::move(name_length)) co_return Err("the SOCKS server closed the connection");
    // The cast keeps lengths above 127 from turning negative where char is signed: 200 gives 202
    // bytes to read.
    rest = static_cast<unsigned char>(reply[0]) + size_t{2};
  } else {
    co_return Err("the SOCKS server's reply is unreadable");
  }
  // The bound address is not used, but it must be read off the socket, or its bytes would appear
  // as the first ones of the tunnel.
  auto bound = socks_read(socket, reply, rest);
  if (!co_await std::move(bound)) co_return Err("the SOCKS server closed the connection");
  co_return Ok();
}

}  // namespace lumora::bridge
