// The server probe against the fake provider's three port modes (and a self-signed one): a
// server without a scheme goes over HTTPS when anything TLS answers, and falls back to HTTP only
// when nothing does; a certificate that fails verification keeps HTTPS, and the requests then
// fail as connection errors instead of sending the password in clear.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "xtream/xtream_fixture.hpp"

namespace lumora::xtream {
namespace {

using net::CommandErrorKind;
using testing::TaskRunner;

ServerBase resolve(TaskRunner& runner, const std::string& server) {
  proxy::ProxyState none;
  auto base = runner.run(resolve_server_base(none, server));
  EXPECT_TRUE(base.ok());
  return base.ok() ? *base : ServerBase{};
}

XtreamResult<AccountInfo> account(TaskRunner& runner, const testnet::FakeProvider& fake,
                                  const std::string& base) {
  return runner.run(fetch_account_info(testing::api_client(), base, fake.user(), fake.password()));
}

class CaFile {
 public:
  explicit CaFile(const std::string& path) { net::set_extra_ca_file(path); }
  ~CaFile() { net::set_extra_ca_file(""); }
};

TEST(ServerProbe, PlainHttpOnlyFallsBackToHttp) {
  testnet::FakeProvider fake({.mode = "plain"});
  ASSERT_TRUE(fake.ready());
  TaskRunner runner;
  ServerBase base = resolve(runner, "  " + fake.address() + "/ ");
  EXPECT_EQ(base.base, "http://" + fake.address());
  EXPECT_TRUE(base.plain_http);
  auto info = account(runner, fake, base.base);
  EXPECT_TRUE(info.ok()) << info.error().message;
}

TEST(ServerProbe, TlsThatNeverAnswersFallsBackAfterTheTimeOut) {
  testnet::FakeProvider fake({.mode = "tls-silent"});
  ASSERT_TRUE(fake.ready());
  TaskRunner runner;
  ServerBase base = resolve(runner, fake.address());
  EXPECT_EQ(base.base, "http://" + fake.address());
  EXPECT_TRUE(base.plain_http);
}

// An import's cancel ends a probe that waits on a silent TLS peer instead of falling back.
TEST(ServerProbe, ACancelEndsTheProbeAsCancelled) {
  testnet::FakeProvider fake({.mode = "tls-silent"});
  ASSERT_TRUE(fake.ready());
  TaskRunner runner;
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.store(true);
  });
  proxy::ProxyState none;
  auto base = runner.run(resolve_server_base(none, fake.address(), [&] { return cancel.load(); }));
  canceller.join();
  ASSERT_FALSE(base.ok());
  EXPECT_EQ(base.error().kind, CommandErrorKind::Cancelled);
  EXPECT_EQ(base.error().message, "alta cancelada");
}

TEST(ServerProbe, TrustedTlsKeepsHttpsAndTheProbeCarriesNoCredentials) {
  testnet::FakeProvider fake({.mode = "tls-or-plain"});
  ASSERT_TRUE(fake.ready());
  CaFile trust(fake.ca_file());
  TaskRunner runner;
  ServerBase base = resolve(runner, fake.address());
  EXPECT_EQ(base.base, "https://" + fake.address());
  EXPECT_FALSE(base.plain_http);
  Json log = fake.log();
  ASSERT_TRUE(log.is_array());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["method"], "HEAD");
  EXPECT_EQ(log[0]["target"], "/player_api.php");
  EXPECT_EQ(log[0]["tls"], true);
  auto info = account(runner, fake, base.base);
  EXPECT_TRUE(info.ok()) << info.error().message;
}

TEST(ServerProbe, ARejectedCertificateKeepsHttpsAndRequestsFailAsConnection) {
  for (const char* mode : {"tls-or-plain", "tls-bad-cert"}) {
    SCOPED_TRACE(mode);
    testnet::FakeProvider fake({.mode = mode});
    ASSERT_TRUE(fake.ready());
    // tls-or-plain without the test CA; tls-bad-cert even with it.
    CaFile trust(std::string(mode) == "tls-bad-cert" ? fake.ca_file() : "");
    TaskRunner runner;
    ServerBase base = resolve(runner, fake.address());
    EXPECT_EQ(base.base, "https://" + fake.address());
    EXPECT_FALSE(base.plain_http);
    auto info = account(runner, fake, base.base);
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error().kind, CommandErrorKind::Connection);
    EXPECT_TRUE(info.error().message.starts_with("error de conexion: ")) << info.error().message;
    // Nothing reached the provider in clear.
    Json log = fake.log();
    ASSERT_TRUE(log.is_array());
    for (const Json& entry : log) EXPECT_NE(entry["tls"], false) << entry.dump();
  }
}

TEST(ServerProbe, ARefusedPortFallsBackToHttp) {
  // A port that was just free: bound, then closed.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  close(fd);
  TaskRunner runner;
  ServerBase base = resolve(runner, "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(base.base, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(base.plain_http);
}

TEST(ServerProbe, AnExplicitSchemeInAnyCaseSendsNothing) {
  testnet::FakeProvider fake({.mode = "tls-or-plain"});
  ASSERT_TRUE(fake.ready());
  TaskRunner runner;
  EXPECT_EQ(resolve(runner, "HTTPS://" + fake.address() + "///").base, "https://" + fake.address());
  EXPECT_EQ(resolve(runner, " http://" + fake.address() + "/").base, "http://" + fake.address());
  EXPECT_FALSE(resolve(runner, "Http://" + fake.address()).plain_http);
  Json log = fake.log();
  ASSERT_TRUE(log.is_array());
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace lumora::xtream

namespace lumora::xtream {
namespace {

// The client's two TLS kinds the probe decides by: nothing speaking TLS is a failed handshake,
// an untrusted certificate is a rejected one.
TEST(ServerProbe, TheClientTellsAFailedHandshakeFromARejectedCertificate) {
  testnet::FakeProvider plain({.mode = "plain"});
  testnet::FakeProvider tls({.mode = "tls-or-plain"});
  ASSERT_TRUE(plain.ready() && tls.ready());
  net::HttpRequest head;
  head.head_only = true;
  head.url = plain.https_server() + "/player_api.php";
  auto handshake = testing::api_client()->get(head);
  ASSERT_FALSE(handshake.ok());
  EXPECT_EQ(handshake.error().kind, net::HttpErrorKind::TlsHandshake);
  head.url = tls.https_server() + "/player_api.php";
  auto rejected = testing::api_client()->get(head);
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error().kind, net::HttpErrorKind::Tls);
}

// A list client has no total time but a stall limit: a slow body that keeps moving arrives, one
// that stops for longer than the limit fails as a time-out.
TEST(ListClient, BoundedByStallsNotByTotalTime) {
  testnet::FakeProvider fake({.live = 2000});
  ASSERT_TRUE(fake.ready());
  proxy::ProxyState none;
  net::HttpClientSettings settings = net::api_list_client_settings(none);
  settings.stall_timeout_ms = 1'000;
  net::HttpClient client(settings);
  net::HttpRequest request;
  request.url = append_query(fake.api_url(),
                             request_pairs(fake.user(), fake.password(), "get_live_streams", {}));
  ASSERT_TRUE(fake.answer("get_live_streams", {{"drip", {100'000, 0.4}}}));
  auto slow = client.get(request);
  EXPECT_TRUE(slow.ok()) << (slow.ok() ? "" : slow.error().text);
  // libcurl measures the speed over its last few seconds, so a stall shows after a few more.
  ASSERT_TRUE(fake.answer("get_live_streams", {{"stall_after", 1000}, {"stall_for", 12}}));
  auto stalled = client.get(request);
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error().kind, net::HttpErrorKind::Timeout);
}

}  // namespace
}  // namespace lumora::xtream
