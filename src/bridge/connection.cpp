// A bridge connection: head, authorisation, target, SOCKS upstream, then the copy. A forwarded
// request is the connection's only one: its body is framed, nothing the client sends after it
// reaches the upstream, and the upstream is asked to close after its answer, so a later request
// (for another host, or without the token) can never ride on the first one's upstream.
#include "bridge/connection.hpp"

#include <array>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "bridge/proxy_auth.hpp"
#include "bridge/replies.hpp"
#include "bridge/request_body.hpp"
#include "bridge/request_head.hpp"
#include "bridge/socks5_client.hpp"
#include "bridge/token.hpp"
#include "common/utf8.hpp"

namespace lumora::bridge {
namespace {

using asio::ip::tcp;

constexpr size_t kCopyBufferBytes = 16'384;

asio::awaitable<bool> write_all(tcp::socket& socket, std::string_view bytes) {
  asio::error_code error;
  auto write = asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                                 asio::redirect_error(asio::use_awaitable, error));
  co_await std::move(write);
  co_return !error;
}

// Upstream to client. The upstream's end of sending becomes the client's.
asio::awaitable<void> copy_to_client(std::shared_ptr<Connection> connection) {
  Connection& c = *connection;
  std::array<char, kCopyBufferBytes> buffer;
  for (;;) {
    asio::error_code error;
    auto read = c.upstream.async_read_some(asio::buffer(buffer),
                                           asio::redirect_error(asio::use_awaitable, error));
    const size_t got = co_await std::move(read);
    if (error == asio::error::eof) {
      asio::error_code ignored;
      c.client.shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
    if (error) break;
    auto write = write_all(c.client, std::string_view(buffer.data(), got));
    if (!co_await std::move(write)) break;
  }
  c.close();
}

// Client to upstream. With a body, only the bytes of that body go on; what follows it is read
// and dropped.
asio::awaitable<void> copy_to_upstream(std::shared_ptr<Connection> connection,
                                       std::optional<RequestBody> body) {
  Connection& c = *connection;
  std::array<char, kCopyBufferBytes> buffer;
  for (;;) {
    asio::error_code error;
    auto read = c.client.async_read_some(asio::buffer(buffer),
                                         asio::redirect_error(asio::use_awaitable, error));
    const size_t got = co_await std::move(read);
    if (error == asio::error::eof) {
      asio::error_code ignored;
      c.upstream.shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
    if (error) break;
    size_t forward = got;
    if (body) {
      std::optional<size_t> belongs = body->consume(std::string_view(buffer.data(), got));
      if (!belongs) break;
      forward = *belongs;
    }
    if (forward == 0) continue;
    auto write = write_all(c.upstream, std::string_view(buffer.data(), forward));
    if (!co_await std::move(write)) break;
  }
  c.close();
}

void start_copy(const std::shared_ptr<Connection>& connection, std::optional<RequestBody> body) {
  auto executor = connection->client.get_executor();
  asio::co_spawn(executor, copy_to_client(connection), asio::detached);
  asio::co_spawn(executor, copy_to_upstream(connection, body), asio::detached);
}

// Reads until the head is complete; false when the client ends, fails, or passes the limit.
asio::awaitable<bool> read_head(tcp::socket& client, std::string& buffer, size_t& head_end) {
  std::array<char, kReadBufferBytes> chunk;
  buffer.reserve(kReadBufferBytes);
  for (;;) {
    asio::error_code error;
    auto read = client.async_read_some(asio::buffer(chunk),
                                       asio::redirect_error(asio::use_awaitable, error));
    const size_t got = co_await std::move(read);
    if (error || got == 0) co_return false;
    const size_t searched = buffer.size();
    buffer.append(chunk.data(), got);
    if (std::optional<size_t> end = find_head_end(buffer, searched)) {
      head_end = *end;
      co_return true;
    }
    if (buffer.size() > kHeadLimitBytes) co_return false;
  }
}

}  // namespace

BridgeShared::BridgeShared(const proxy::ProxyState& proxy, std::string token)
    : proxy(proxy), token(std::move(token)) {}

BridgeShared::~BridgeShared() {
  wipe_secret(token);
}

Connection::Connection(BridgeShared& shared, tcp::socket client)
    : shared(shared),
      client(std::move(client)),
      upstream(this->client.get_executor()),
      resolver(this->client.get_executor()) {
  shared.connections.insert(this);
}

Connection::~Connection() {
  shared.connections.erase(this);
}

void Connection::close() {
  closed = true;
  asio::error_code ignored;
  client.close(ignored);
  upstream.close(ignored);
  resolver.cancel();
}

asio::awaitable<void> handle_bridge_connection(std::shared_ptr<Connection> connection) {
  Connection& c = *connection;
  std::string buffer;
  size_t head_end = 0;
  auto reading = read_head(c.client, buffer, head_end);
  if (!co_await std::move(reading)) co_return;
  const std::string_view head = std::string_view(buffer).substr(0, head_end);
  const std::string_view early = std::string_view(buffer).substr(head_end);
  if (!common::is_valid_utf8(head)) co_return;

  if (!check_proxy_authorization(head, c.shared.token)) {
    auto refuse = write_all(c.client, kReplyAuthRequired);
    co_await std::move(refuse);
    co_return;
  }
  RequestLine line = parse_request_line(head);
  std::optional<proxy::SocksUpstream> upstream = proxy::get_socks_upstream(c.shared.proxy);
  if (!upstream) co_return;

  if (is_connect_method(line.method)) {
    std::optional<HostPort> target = split_host_port(line.target, 443);
    if (!target) co_return;
    auto dial = connect_socks_upstream(c.upstream, c.resolver, c.closed, std::move(target->host),
                                       target->port, std::move(*upstream));
    const Status dialled = co_await std::move(dial);
    if (!dialled) {
      auto refuse = write_all(c.client, kReplyBadGateway);
      co_await std::move(refuse);
      co_return;
    }
    auto accept = write_all(c.client, kReplyTunnelOpen);
    if (!co_await std::move(accept)) co_return;
    if (!early.empty()) {
      auto pass = write_all(c.upstream, early);
      if (!co_await std::move(pass)) co_return;
    }
    start_copy(connection, std::nullopt);
    co_return;
  }

  std::optional<AbsoluteTarget> target = parse_absolute_form(line.target);
  if (!target) co_return;
  std::optional<RequestBody> body = RequestBody::from_head(head);
  if (!body) co_return;
  auto dial = connect_socks_upstream(c.upstream, c.resolver, c.closed, target->host, target->port,
                                     std::move(*upstream));
  const Status dialled = co_await std::move(dial);
  if (!dialled) {
    auto refuse = write_all(c.client, kReplyBadGateway);
    co_await std::move(refuse);
    co_return;
  }
  std::string forwarded = forwarded_head(line.method, target->path, head);
  std::optional<size_t> early_body = body->consume(early);
  if (!early_body) co_return;
  forwarded.append(early.substr(0, *early_body));
  auto pass = write_all(c.upstream, forwarded);
  if (!co_await std::move(pass)) co_return;
  start_copy(connection, body);
}

}  // namespace lumora::bridge
