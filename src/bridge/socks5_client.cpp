// SOCKS5 to the configured server: the method greeting, RFC 1929 credentials when there are
// some, and the CONNECT request, with the replies read exactly so no tunnel byte is taken.
#include "bridge/socks5_client.hpp"

#include <array>
#include <vector>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace lumora::bridge {
namespace {

using asio::ip::tcp;

constexpr char kVersion = 0x05;
constexpr char kMethodNone = 0x00;
constexpr char kMethodPassword = 0x02;
constexpr char kMethodRefused = static_cast<char>(0xFF);
constexpr char kPasswordVersion = 0x01;
constexpr char kCommandConnect = 0x01;
constexpr char kAddressV4 = 0x01;
constexpr char kAddressName = 0x03;
constexpr char kAddressV6 = 0x04;

std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

asio::awaitable<bool> write_all(tcp::socket& socket, std::string_view bytes) {
  asio::error_code error;
  auto write = asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                                 asio::redirect_error(asio::use_awaitable, error));
  co_await std::move(write);
  co_return !error;
}

// Reads exactly size bytes into out; false when the stream fails or ends first.
asio::awaitable<bool> read_exact(tcp::socket& socket, std::string& out, size_t size) {
  out.assign(size, '\0');
  asio::error_code error;
  auto read = asio::async_read(socket, asio::buffer(out.data(), out.size()),
                               asio::redirect_error(asio::use_awaitable, error));
  co_await std::move(read);
  co_return !error;
}

asio::awaitable<Status> connect_to_server(tcp::socket& socket, tcp::resolver& resolver,
                                          const bool& closed, std::string_view host,
                                          uint16_t port) {
  std::vector<tcp::endpoint> endpoints;
  asio::error_code error;
  const std::string server(without_brackets(host));
  const asio::ip::address literal = asio::ip::make_address(server, error);
  if (!error) {
    endpoints.emplace_back(literal, port);
  } else {
    if (closed) co_return Err("stopped");
    auto lookup =
        resolver.async_resolve(server, std::to_string(port), tcp::resolver::numeric_service,
                               asio::redirect_error(asio::use_awaitable, error));
    tcp::resolver::results_type found = co_await std::move(lookup);
    if (error) co_return Err("the SOCKS server's name does not resolve");
    for (const auto& entry : found) endpoints.push_back(entry.endpoint());
  }
  for (const tcp::endpoint& endpoint : endpoints) {
    if (closed) co_return Err("stopped");
    asio::error_code ignored;
    socket.close(ignored);
    socket.open(endpoint.protocol(), error);
    if (error) continue;
    auto connect = socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, error));
    co_await std::move(connect);
    if (!error) co_return Ok();
  }
  co_return Err("the SOCKS server does not answer");
}

}  // namespace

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
    out.push_back(static_cast<char>(host.size()));
    out.append(host);
  }
  out.push_back(static_cast<char>(port >> 8));
  out.push_back(static_cast<char>(port & 0xFF));
  return out;
}

Result<std::string> socks5_password_request(std::string_view user, std::string_view password) {
  if (user.empty() || user.size() > 255 || password.size() > 255)
    return Err("the SOCKS credentials are too long");
  std::string out{kPasswordVersion, static_cast<char>(user.size())};
  out.append(user);
  out.push_back(static_cast<char>(password.size()));
  out.append(password);
  return out;
}

asio::awaitable<Status> connect_socks_upstream(tcp::socket& socket, tcp::resolver& resolver,
                                               const bool& closed, std::string host, uint16_t port,
                                               proxy::SocksUpstream upstream) {
  Result<std::string> request = socks5_connect_request(host, port);
  if (!request) co_return Err(request.error());
  const bool with_password =
      upstream.username && !upstream.username->empty() && upstream.password.has_value();
  std::string credentials;
  if (with_password) {
    Result<std::string> built = socks5_password_request(*upstream.username, *upstream.password);
    if (!built) co_return Err(built.error());
    credentials = std::move(*built);
  }

  auto connecting = connect_to_server(socket, resolver, closed, upstream.host, upstream.port);
  Status connected = co_await std::move(connecting);
  if (!connected) co_return connected;

  const char method = with_password ? kMethodPassword : kMethodNone;
  const std::string greeting{kVersion, 0x01, method};
  std::string reply;
  auto greet = write_all(socket, greeting);
  if (!co_await std::move(greet)) co_return Err("the SOCKS server closed the connection");
  auto chosen = read_exact(socket, reply, 2);
  if (!co_await std::move(chosen)) co_return Err("the SOCKS server closed the connection");
  if (reply[0] != kVersion) co_return Err("the server does not speak SOCKS5");
  if (reply[1] == kMethodRefused || reply[1] != method)
    co_return Err("the SOCKS server accepts none of our authentication methods");

  if (with_password) {
    auto send_credentials = write_all(socket, credentials);
    if (!co_await std::move(send_credentials))
      co_return Err("the SOCKS server closed the connection");
    auto verdict = read_exact(socket, reply, 2);
    if (!co_await std::move(verdict)) co_return Err("the SOCKS server closed the connection");
    if (reply[1] != 0x00) co_return Err("the SOCKS server refused the credentials");
  }

  auto send_request = write_all(socket, *request);
  if (!co_await std::move(send_request)) co_return Err("the SOCKS server closed the connection");
  auto answer = read_exact(socket, reply, 4);
  if (!co_await std::move(answer)) co_return Err("the SOCKS server closed the connection");
  if (reply[0] != kVersion) co_return Err("the server does not speak SOCKS5");
  if (reply[1] != 0x00) co_return Err("the SOCKS server refused the target");
  size_t rest = 0;
  if (reply[3] == kAddressV4) {
    rest = 4 + 2;
  } else if (reply[3] == kAddressV6) {
    rest = 16 + 2;
  } else if (reply[3] == kAddressName) {
    auto name_length = read_exact(socket, reply, 1);
    if (!co_await std::move(name_length)) co_return Err("the SOCKS server closed the connection");
    rest = static_cast<unsigned char>(reply[0]) + size_t{2};
  } else {
    co_return Err("the SOCKS server's reply is unreadable");
  }
  auto bound = read_exact(socket, reply, rest);
  if (!co_await std::move(bound)) co_return Err("the SOCKS server closed the connection");
  co_return Ok();
}

}  // namespace lumora::bridge
