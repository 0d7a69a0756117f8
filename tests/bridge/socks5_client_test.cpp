// Our SOCKS5 client: the bytes of its requests, and its handshake against a real microsocks
// with and without credentials, the tunnel working byte for byte afterwards.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "bridge/peers.hpp"
#include "bridge/socks5_client.hpp"
#include "bridge/socks_dial.hpp"

namespace lumora::bridge {
namespace {

using asio::ip::tcp;
using testing::Credentials;
using testing::MicroSocks;
using testing::Origin;
using testing::ScriptedSocks;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The byte after the third tells the form: 1 for IPv4, 4 for IPv6 and 3 for a name. A name follows
// its length in one byte, hence the limit of 255. "1.2.3" has only three parts, so it goes as a
// name of five bytes. Brackets around an IPv6 address are not sent, and port 443 becomes 1, 0xBB.
TEST(Socks5Request, TargetGoesAsAddressOrName) {
  struct Case {
    std::string host;
    uint16_t port;
    std::optional<std::string> out;
  } cases[] = {
      {"127.0.0.1", 8080, bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90})},
      {"::1", 443, bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xBB})},
      {"[::1]", 443, bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xBB})},
      {"example.test", 80, bytes({5, 1, 0, 3, 12}) + "example.test" + bytes({0, 80})},
      {"1.2.3", 80, bytes({5, 1, 0, 3, 5}) + "1.2.3" + bytes({0, 80})},
      {std::string(255, 'a'), 1, bytes({5, 1, 0, 3, 255}) + std::string(255, 'a') + bytes({0, 1})},
      {std::string(256, 'a'), 1, std::nullopt},
      {"", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::string> request = socks5_connect_request(c.host, c.port);
    ASSERT_EQ(request.ok(), c.out.has_value()) << c.host;
    if (c.out) {
      EXPECT_EQ(*request, *c.out) << c.host;
    }
  }
}

// User and password each follow a length byte, so either may have up to 255 bytes. An empty
// password is sent as length 0, but an empty user is refused.
TEST(Socks5Request, PasswordSubNegotiation) {
  EXPECT_EQ(*socks5_password_request("user", "pw"), bytes({1, 4}) + "user" + bytes({2}) + "pw");
  EXPECT_EQ(*socks5_password_request("user", ""), bytes({1, 4}) + "user" + bytes({0}));
  EXPECT_TRUE(socks5_password_request(std::string(255, 'u'), std::string(255, 'p')).ok());
  EXPECT_FALSE(socks5_password_request(std::string(256, 'u'), "p").ok());
  EXPECT_FALSE(socks5_password_request("u", std::string(256, 'p')).ok());
  EXPECT_FALSE(socks5_password_request("", "p").ok());
}

// Dials target through upstream on a fresh io_context; on success sends an HTTP request down
// the tunnel and gives the answer's first line.
Result<std::string> dial_and_ask(const proxy::SocksUpstream& upstream, uint16_t target_port) {
  // Declared first so that it is destroyed last: the socket and the resolver both depend on it.
  asio::io_context io;
  tcp::socket socket(io);
  tcp::resolver resolver(io);
  bool closed = false;
  // It stays empty when the coroutine ends by an exception, such as a failed write or read.
  std::optional<Result<std::string>> outcome;
  // The coroutine uses the locals through this closure's references, so the closure must outlive
  // it. Keeping it in a named variable until io.run() has returned sees to that.
  auto run = [&]() -> asio::awaitable<void> {
    auto dial =
        connect_socks_upstream(socket, resolver, closed, "127.0.0.1", target_port, upstream);
    // An awaitable can't be copied and is awaited once, hence the move.
    Status dialled = co_await std::move(dial);
    if (!dialled) {
      outcome = Err(dialled.error());
      co_return;
    }
    const std::string request = "GET /via-socks HTTP/1.1\r\nHost: t\r\n\r\n";
    auto write = asio::async_write(socket, asio::buffer(request), asio::use_awaitable);
    co_await std::move(write);
    // Fifteen bytes is the length of "HTTP/1.1 200 OK". The read completes only when the buffer is
    // full, so the answer is exactly that long and the rest stays unread.
    std::string answer(15, '\0');
    auto read = asio::async_read(socket, asio::buffer(answer), asio::use_awaitable);
    co_await std::move(read);
    outcome = answer;
  };
  // This only queues the coroutine; the work happens inside io.run(), which returns once nothing
  // is left to wait for. With detached, an exception from the coroutine is dropped, which is why
  // the empty outcome is checked afterwards.
  asio::co_spawn(io, run(), asio::detached);
  io.run();
  if (!outcome) return Err("the exchange did not finish");
  return *outcome;
}

// One origin and two servers serve all rows, and each row dials on a connection of its own. Rows
// on the open server show that incomplete credentials don't hinder the tunnel; rows on the guarded
// one show that only the exact pair gets through.
TEST(Socks5Client, AuthenticatesOnlyWithUserAndPassword) {
  Origin origin;
  ASSERT_TRUE(origin.ready());
  const Credentials account{"alice", "s3cret"};
  MicroSocks open_server;
  MicroSocks guarded_server(account);
  // The ports are read below, so the servers have to be up first.
  ASSERT_TRUE(open_server.ready() && guarded_server.ready());
  using Text = std::optional<std::string>;
  struct Case {
    const char* what;
    bool guarded;
    Text user, password;
    bool works;
  } cases[] = {
      {"open server, no credentials", false, std::nullopt, std::nullopt, true},
      {"open server, empty user with a password: no authentication", false, "", "pw", true},
      {"open server, user without a password: no authentication", false, "alice", std::nullopt,
       true},
      {"guarded server, right credentials", true, "alice", "s3cret", true},
      {"guarded server, wrong password", true, "alice", "wrong", false},
      {"guarded server, wrong user", true, "bob", "s3cret", false},
      {"guarded server, no credentials", true, std::nullopt, std::nullopt, false},
      {"guarded server, empty user", true, "", "s3cret", false},
      {"guarded server, user without a password", true, "alice", std::nullopt, false},
  };
  for (const Case& c : cases) {
    proxy::SocksUpstream upstream{
        "127.0.0.1", c.guarded ? guarded_server.port() : open_server.port(), c.user, c.password};
    Result<std::string> answer = dial_and_ask(upstream, origin.port());
    EXPECT_EQ(answer.ok(), c.works) << c.what;
    if (answer.ok()) {
      // The origin's status line can come back only if bytes pass both ways through the tunnel, so
      // this checks more than the handshake.
      EXPECT_EQ(*answer, "HTTP/1.1 200 OK") << c.what;
    }
  }
}

// A user name without a password logs in with an empty one, as libcurl does for the same URL.
TEST(Socks5Client, AUserWithoutAPasswordLogsInWithAnEmptyOne) {
  Origin origin;
  // The login is user and password joined by a colon, here with nothing after it, so the row with
  // password "x" has to fail.
  ScriptedSocks server(false, "alice:");
  ASSERT_TRUE(origin.ready() && server.ready());
  using Text = std::optional<std::string>;
  // A password that is absent and one that is empty must give the same result. An absent or empty
  // user fails, since this server insists on a login.
  struct Case {
    Text user, password;
    bool works;
  } cases[] = {
      {"alice", std::nullopt, true},       {"alice", "", true},       {"alice", "x", false},
      {std::nullopt, std::nullopt, false}, {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    proxy::SocksUpstream upstream{"127.0.0.1", server.port(), c.user, c.password};
    Result<std::string> answer = dial_and_ask(upstream, origin.port());
    // A dash stands for an absent value, so a failure message tells it from an empty one.
    EXPECT_EQ(answer.ok(), c.works) << c.user.value_or("-") << ":" << c.password.value_or("-");
  }
}

// The first dial reaches the server, which can't connect to the target; the second fails before
// any SOCKS byte, as nothing listens on the server's port. The empty braces leave user and
// password absent.
TEST(Socks5Client, FailsWhenServerOrTargetIsDown) {
  MicroSocks server;
  ASSERT_TRUE(server.ready());
  const uint16_t closed_port = static_cast<uint16_t>(testnet::free_loopback_port());
  EXPECT_FALSE(dial_and_ask({"127.0.0.1", server.port(), {}, {}}, closed_port).ok());
  EXPECT_FALSE(dial_and_ask({"127.0.0.1", closed_port, {}, {}}, 80).ok());
}

// Only the SOCKS server is named by host name here; the target is still 127.0.0.1. The name may
// give an IPv6 address as well, on which the server need not be listening.
TEST(Socks5Client, ServerNamedByHostNameIsLookedUp) {
  Origin origin;
  MicroSocks server;
  ASSERT_TRUE(origin.ready() && server.ready());
  // Each address the name gives is tried in turn until one connects.
  Result<std::string> answer = dial_and_ask({"localhost", server.port(), {}, {}}, origin.port());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace lumora::bridge
