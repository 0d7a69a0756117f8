// A bridge connection: head, authorisation, target, SOCKS upstream, then the copy. A forwarded
// request is the connection's only one: its body is framed, nothing the client sends after it
// reaches the upstream, and the upstream is asked to close after its answer, so a later request
// (for another host, or without the token) can never ride on the first one's upstream.
#include "bridge/connection.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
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
#include "bridge/socks_dial.hpp"
#include "bridge/token.hpp"
#include "common/utf8.hpp"

namespace lumora::bridge {
namespace {

using asio::ip::tcp;

// Each connection runs as coroutines on one thread, so its flags and the shared lists need no
// lock. handle_bridge_connection drives it: read_head fills a buffer, the token is checked, dial
// connects upstream, and start_copy hands over to two detached copy loops. While an operation is
// awaited, timer and watch handlers may close the connection, so code that resumes has to check an
// error or flag before going on. Leaving without starting the copy just gives up a shared
// reference, and the destructor of the last owner cleans up.
constexpr size_t kCopyBufferBytes = 16'384;

// The bytes are only viewed, so the caller keeps them alive until this resumes. After false, part
// of them may already have been sent.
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
    // Only one direction ends here: the other loop holds its own reference and may still be
    // sending. The sockets go when the last reference does.
    if (error == asio::error::eof) {
      asio::error_code ignored;
      c.client.shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
    if (error) break;
    auto write = write_all(c.client, std::string_view(buffer.data(), got));
    if (!co_await std::move(write)) break;
  }
  // Closing both sockets makes the other loop's pending operation fail, so it ends too.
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
    // The body object remembers how much is still due. With 10 bytes left and 16 read, 10 go on;
    // later reads yield 0 and the loop continues, which still notices the client's end. No value
    // means the bytes do not fit the framing, and the connection closes.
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

// Each loop takes its own shared reference, so the connection lives until both have finished. The
// body is copied with the progress it has made so far.
void start_copy(const std::shared_ptr<Connection>& connection, std::optional<RequestBody> body) {
  auto executor = connection->client.get_executor();
  asio::co_spawn(executor, copy_to_client(connection), asio::detached);
  asio::co_spawn(executor, copy_to_upstream(connection, body), asio::detached);
}

// Reads until the head is complete; false when the client ends, fails, or passes the limit,
// also when the read that crosses the limit is the one that ends the head.
asio::awaitable<bool> read_head(tcp::socket& client, std::string& buffer, size_t& head_end) {
  std::array<char, kReadBufferBytes> chunk;
  buffer.reserve(kReadBufferBytes);
  for (;;) {
    asio::error_code error;
    auto read = client.async_read_some(asio::buffer(chunk),
                                       asio::redirect_error(asio::use_awaitable, error));
    const size_t got = co_await std::move(read);
    if (error || got == 0) co_return false;
    // Taken before the append, this marks where the new bytes begin. The buffer may end up holding
    // bytes past the head, which the caller separates using head_end.
    const size_t searched = buffer.size();
    buffer.append(chunk.data(), got);
    if (std::optional<size_t> end = find_head_end(buffer, searched)) {
      head_end = *end;
      co_return head_end <= kHeadLimitBytes;
    }
    if (buffer.size() > kHeadLimitBytes) co_return false;
  }
}

// Dials the target through the SOCKS server within the dial's time-out, watching the client
// meanwhile; an error also when the client went or the bridge stopped.
asio::awaitable<Status> dial(Connection& c, std::string host, uint16_t port,
                             proxy::SocksUpstream upstream) {
  c.arm_deadline(Connection::Deadline::Dial);
  c.watch_client();
  auto dialling = connect_socks_upstream(c.upstream, c.resolver, c.dial_stopped, std::move(host),
                                         port, std::move(upstream));
  Status dialled = co_await std::move(dialling);
  // The watch ends before anything else uses the client socket, since cancelling hits every
  // operation pending on it.
  c.stop_watching();
  c.disarm_deadline();
  // Checked even after a successful dial, because close() may have run while the dial was awaited.
  if (c.closed) co_return Err("the connection was closed");
  co_return dialled;
}

}  // namespace

BridgeShared::BridgeShared(const proxy::ProxyState& proxy, std::string token, BridgeLimits limits)
    : proxy(proxy), token(std::move(token)), limits(limits) {}

BridgeShared::~BridgeShared() {
  wipe_secret(token);
}

// The parameter has the same name as the member and is moved from, so the later initialisers say
// this->client. They rely on client being declared before them.
Connection::Connection(BridgeShared& shared, tcp::socket client)
    : shared(shared),
      client(std::move(client)),
      upstream(this->client.get_executor()),
      resolver(this->client.get_executor()),
      deadline_(this->client.get_executor()) {
  shared.connections.insert(this);
  // Appending keeps the oldest first, and the stored iterator allows removal without a search.
  unauthenticated_at_ = shared.unauthenticated.insert(shared.unauthenticated.end(), this);
}

// The lists hold raw pointers, so a connection that ends without close() must still be taken out
// of them.
Connection::~Connection() {
  leave_lists();
}

void Connection::leave_lists() {
  shared.connections.erase(this);
  authenticated();
}

void Connection::authenticated() {
  // close() and the destructor can both get here after the token was accepted; the flag keeps the
  // iterator from being erased twice.
  if (!in_unauthenticated_) return;
  shared.unauthenticated.erase(unauthenticated_at_);
  in_unauthenticated_ = false;
}

// May be called repeatedly. The flags are set here, before the cancelled operations resume, so
// their coroutines find them raised.
void Connection::close() {
  leave_lists();
  closed = true;
  dial_stopped = true;
  watching_ = false;
  asio::error_code ignored;
  client.close(ignored);
  upstream.close(ignored);
  resolver.cancel();
  disarm_deadline();
}

void Connection::arm_deadline(Deadline which) {
  // Cancelling cannot recall a completion already queued. Arming the head's wait gives round 1 and
  // disarming makes it 2, so a late handler carrying 1 does nothing; the dial then arms round 3.
  const unsigned round = ++deadline_round_;
  deadline_.expires_after(which == Deadline::Head ? shared.limits.head_timeout
                                                  : shared.limits.dial_timeout);
  deadline_.async_wait([weak = weak_from_this(), round, which](const asio::error_code& error) {
    std::shared_ptr<Connection> self = weak.lock();
    if (error || !self || self->deadline_round_ != round) return;
    if (which == Deadline::Head) {
      self->close();
      return;
    }
    // The client's socket stays open here so that the 502 reply can still be written.
    self->dial_stopped = true;
    asio::error_code ignored;
    self->upstream.close(ignored);
    self->resolver.cancel();
  });
}

void Connection::disarm_deadline() {
  ++deadline_round_;
  deadline_.cancel();
}

void Connection::watch_client() {
  watching_ = true;
  // The wait consumes nothing and fires once, so on_client_readable arms it again. Its error is
  // ignored because watching_ already tells a cancelled wait apart.
  client.async_wait(tcp::socket::wait_read, [weak = weak_from_this()](const asio::error_code&) {
    if (std::shared_ptr<Connection> self = weak.lock()) self->on_client_readable();
  });
}

void Connection::stop_watching() {
  watching_ = false;
  asio::error_code ignored;
  client.cancel(ignored);
}

void Connection::on_client_readable() {
  if (!watching_) return;
  char probe = 0;
  // Peeking tells an ended stream (0) from one with nothing to read yet (-1 with EAGAIN), leaves
  // the byte in place and never blocks the bridge's only thread.
  const ssize_t peeked = ::recv(client.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    watch_client();
    return;
  }
  if (peeked <= 0) {  // the client has gone (or half-closed, which no player does)
    close();
    return;
  }
  asio::error_code error;
  // The inner min keeps the unsigned subtraction from wrapping. If early is 1,000 bytes short of
  // the limit and 4,000 are ready, 1,000 are read.
  const size_t room = kHeadLimitBytes - std::min(early.size(), kHeadLimitBytes);
  const size_t ready = std::min(client.available(error), room);
  if (error) {
    close();
    return;
  }
  // The string grows by what is ready, is read into directly, then is trimmed to what arrived.
  const size_t at = early.size();
  early.resize(at + ready);
  const size_t got =
      ready == 0 ? 0 : client.read_some(asio::buffer(early.data() + at, ready), error);
  early.resize(at + got);
  if (error) {
    close();
    return;
  }
  // A client that sends this much before its tunnel opens waits unwatched for the dial's end.
  if (early.size() < kHeadLimitBytes) watch_client();
}

asio::awaitable<void> handle_bridge_connection(std::shared_ptr<Connection> connection) {
  Connection& c = *connection;
  std::string buffer;
  size_t head_end = 0;
  c.arm_deadline(Connection::Deadline::Head);
  auto reading = read_head(c.client, buffer, head_end);
  const bool have_head = co_await std::move(reading);
  c.disarm_deadline();
  if (!have_head) co_return;
  // Copied out before the buffer is cut. From then on head is a view into buffer, which must not
  // change.
  c.early = buffer.substr(head_end);
  buffer.resize(head_end);
  const std::string_view head = buffer;
  if (!common::is_valid_utf8(head)) co_return;

  // This comes before any dial, so a request without the token never opens an upstream.
  if (!check_proxy_authorization(head, c.shared.token)) {
    auto refuse = write_all(c.client, kReplyAuthRequired);
    co_await std::move(refuse);
    co_return;
  }
  c.authenticated();
  RequestLine line = parse_request_line(head);
  // FFmpeg tunnels only its https connections; the rest come as forwarded http requests.
  std::optional<proxy::SocksUpstream> upstream =
      proxy::get_socks_upstream(c.shared.proxy, is_connect_method(line.method) ? "https" : "http");
  if (!upstream) co_return;

  if (is_connect_method(line.method)) {
    std::optional<HostPort> target = split_host_port(line.target, 443);
    if (!target) co_return;
    auto dialling = dial(c, std::move(target->host), target->port, std::move(*upstream));
    const Status dialled = co_await std::move(dialling);
    if (!dialled) {
      auto refuse = write_all(c.client, kReplyBadGateway);
      co_await std::move(refuse);
      co_return;
    }
    // The reply must precede the copy, or upstream bytes could reach the client ahead of it. Then
    // early goes out before newly read bytes, keeping the client's order.
    auto accept = write_all(c.client, kReplyTunnelOpen);
    if (!co_await std::move(accept)) co_return;
    if (!c.early.empty()) {
      auto pass = write_all(c.upstream, c.early);
      if (!co_await std::move(pass)) co_return;
      c.early.clear();
    }
    start_copy(connection, std::nullopt);
    co_return;
  }

  std::optional<AbsoluteTarget> target = parse_absolute_form(line.target);
  if (!target) co_return;
  // Settled before dialling, so a request whose body cannot be framed costs no upstream
  // connection.
  std::optional<RequestBody> body = RequestBody::from_head(head);
  if (!body) co_return;
  auto dialling = dial(c, target->host, target->port, std::move(*upstream));
  const Status dialled = co_await std::move(dialling);
  if (!dialled) {
    auto refuse = write_all(c.client, kReplyBadGateway);
    co_await std::move(refuse);
    co_return;
  }
  std::string forwarded = forwarded_head(line.method, target->path, head);
  // This also advances body, so it has to run before start_copy copies it. Of a 100-byte body with
  // 30 bytes in early, 30 join the head here and the copy passes on the other 70.
  std::optional<size_t> early_body = body->consume(c.early);
  if (!early_body) co_return;
  forwarded.append(c.early, 0, *early_body);
  c.early.clear();
  auto pass = write_all(c.upstream, forwarded);
  if (!co_await std::move(pass)) co_return;
  start_copy(connection, body);
}

}  // namespace lumora::bridge
