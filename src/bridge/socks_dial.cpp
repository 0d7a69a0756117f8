// Dialling through the SOCKS server: its address looked up and tried in turn, then the
// handshake of the configured version.
#include "bridge/socks_dial.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include "bridge/socks4_client.hpp"
#include "bridge/socks5_client.hpp"
#include "bridge/socks_io.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::bridge {
namespace {

using asio::ip::tcp;

// The addresses of host:port, a literal as it stands; an empty list when the lookup fails.
asio::awaitable<std::vector<tcp::endpoint>> look_up(tcp::resolver& resolver, std::string_view host,
                                                    uint16_t port) {
  std::vector<tcp::endpoint> endpoints;
  asio::error_code error;
  // The address parser and the resolver both get the bare text, so a bracketed literal such as
  // "[ab]" is handed on as "ab".
  const std::string text(without_brackets(host));
  // The parse decides whether a lookup is needed: a name is no failure here, it only sets error
  // and falls through to the resolver.
  const asio::ip::address literal = asio::ip::make_address(text, error);
  if (!error) {
    endpoints.emplace_back(literal, port);
    co_return endpoints;
  }
  // redirect_error puts a failure into error instead of throwing it out of co_await, which is why
  // error is tested again below. numeric_service keeps the port from being looked up as a service
  // name.
  auto lookup = resolver.async_resolve(text, std::to_string(port), tcp::resolver::numeric_service,
                                       asio::redirect_error(asio::use_awaitable, error));
  tcp::resolver::results_type found = co_await std::move(lookup);
  if (!error)
    for (const auto& entry : found) endpoints.push_back(entry.endpoint());
  co_return endpoints;
}

// Tries the server's addresses in the resolver's order and leaves socket open on the first that
// accepts, ready for the handshake. stopped is a reference because the caller may set it while
// this coroutine is suspended.
asio::awaitable<Status> connect_to_server(tcp::socket& socket, tcp::resolver& resolver,
                                          const bool& stopped, std::string_view host,
                                          uint16_t port) {
  if (stopped) co_return Err("stopped");
  auto lookup = look_up(resolver, host, port);
  const std::vector<tcp::endpoint> endpoints = co_await std::move(lookup);
  if (endpoints.empty()) co_return Err("the SOCKS server's name does not resolve");
  for (const tcp::endpoint& endpoint : endpoints) {
    // Read again in each round, as time has passed in the lookup or in the previous attempt.
    // Without it, a socket the caller closed to stop the dial would be opened again for the next
    // address.
    if (stopped) co_return Err("stopped");
    asio::error_code error;
    // Each attempt needs a fresh socket: opening one that is already open is an error, and the
    // next address may be of the other IP family. The result of close does not matter, since open
    // overwrites error.
    socket.close(error);
    socket.open(endpoint.protocol(), error);
    // A family the system cannot open, such as IPv6 where it is disabled, costs only this address
    // and not the whole dial.
    if (error) continue;
    auto connect = socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, error));
    co_await std::move(connect);
    if (!error) co_return Ok();
  }
  co_return Err("the SOCKS server does not answer");
}

// Both messages are built before anything is connected, so a target name or a credential that does
// not fit the protocol fails without touching the network.
asio::awaitable<Status> dial_socks5(tcp::socket& socket, tcp::resolver& resolver,
                                    const bool& stopped, const std::string& host, uint16_t port,
                                    const proxy::SocksUpstream& upstream) {
  Result<std::string> request = socks5_connect_request(host, port);
  if (!request) co_return Err(request.error());
  // Stays empty when the user name is absent or empty, even if a password is set; the handshake
  // then offers no authentication.
  std::optional<std::string> credentials;
  // As libcurl logs in: a user name without a password with an empty one.
  if (upstream.username && !upstream.username->empty()) {
    Result<std::string> built =
        socks5_password_request(*upstream.username, upstream.password.value_or(""));
    if (!built) co_return Err(built.error());
    credentials = std::move(*built);
  }
  auto connecting = connect_to_server(socket, resolver, stopped, upstream.host, upstream.port);
  Status connected = co_await std::move(connecting);
  if (!connected) co_return connected;
  auto handshake = socks5_handshake(socket, std::move(*request), std::move(credentials));
  co_return co_await std::move(handshake);
}

// host is taken by value because a looked-up name is replaced by its address before the request is
// built.
asio::awaitable<Status> dial_socks4(tcp::socket& socket, tcp::resolver& resolver,
                                    const bool& stopped, std::string host, uint16_t port,
                                    const proxy::SocksUpstream& upstream, bool with_name) {
  asio::error_code not_literal;
  // Only the error matters, the address itself is dropped. A literal of either family skips the
  // lookup and goes to socks4_connect_request as it was given.
  asio::ip::make_address(std::string(without_brackets(host)), not_literal);
  if (!with_name && not_literal) {
    // Plain SOCKS4 takes only an IPv4 address: the name is looked up here.
    if (stopped) co_return Err("stopped");
    auto lookup = look_up(resolver, host, port);
    const std::vector<tcp::endpoint> found = co_await std::move(lookup);
    // The first IPv4 entry wins, in the resolver's order: a list of one IPv6 address followed by
    // two IPv4 ones gives the second entry. The target's other addresses are not tried.
    auto v4 = std::find_if(found.begin(), found.end(),
                           [](const tcp::endpoint& e) { return e.address().is_v4(); });
    if (v4 == found.end()) co_return Err("the target's name gives no IPv4 address");
    host = v4->address().to_string();
  }
  Result<std::string> request =
      socks4_connect_request(host, port, upstream.username.value_or(""), with_name);
  if (!request) co_return Err(request.error());
  // The resolver is used a second time here, now for the server's own name; the target's lookup
  // has finished by then.
  auto connecting = connect_to_server(socket, resolver, stopped, upstream.host, upstream.port);
  Status connected = co_await std::move(connecting);
  if (!connected) co_return connected;
  auto handshake = socks4_handshake(socket, std::move(*request));
  co_return co_await std::move(handshake);
}

}  // namespace

// host and upstream are held by value in this coroutine's frame. The inner dials take references
// to them and are awaited before the frame goes, so those references stay valid across every
// suspension.
asio::awaitable<Status> connect_socks_upstream(tcp::socket& socket, tcp::resolver& resolver,
                                               const bool& stopped, std::string host, uint16_t port,
                                               proxy::SocksUpstream upstream) {
  const proxy::ProxyKind kind = proxy::proxy_kind(upstream.scheme);
  // Only the two SOCKS4 kinds are singled out; whatever else proxy_kind gives is dialled as
  // SOCKS5.
  if (kind != proxy::ProxyKind::Socks4 && kind != proxy::ProxyKind::Socks4a) {
    auto dial = dial_socks5(socket, resolver, stopped, host, port, upstream);
    co_return co_await std::move(dial);
  }
  auto dial = dial_socks4(socket, resolver, stopped, std::move(host), port, upstream,
                          kind == proxy::ProxyKind::Socks4a);
  co_return co_await std::move(dial);
}

}  // namespace lumora::bridge
