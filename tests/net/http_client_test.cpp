// The provider-API client and the HTTP client under it, against loopback peers: its settings,
// our redirect loop, limits, pinning, connection reuse, the proxy in use and the environment's.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "net/http_api_client.hpp"
#include "net/http_client.hpp"
#include "net/media_client.hpp"
#include "support/compressed.hpp"
#include "support/net_fixtures.hpp"
#include "support/raw_reply_server.hpp"

namespace lumora::net {
namespace {

using testnet::ImageServer;
using testnet::Tinyproxy;

const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kProxyVariables) unsetenv(name);
    reset_api_client();
    ASSERT_TRUE(server.ready());
  }
  void TearDown() override {
    for (const char* name : kProxyVariables) unsetenv(name);
    reset_api_client();
  }
  // Makes scheme://host:port the proxy in use; proxy::set_proxy_config empties the cached clients.
  void use_proxy(const std::string& scheme, const std::string& host, uint16_t port) {
    proxy::set_proxy_config(proxy_state, proxy::ProxyConfig{true, scheme, host, port, {}, {}});
  }
  void use_no_proxy() { proxy::set_proxy_config(proxy_state, proxy::ProxyConfig{}); }
  HttpResult<HttpResponse> api_get(const std::string& path) {
    return HttpClient(api_client_settings(proxy_state)).get({server.base() + path});
  }
  proxy::ProxyState proxy_state;
  ImageServer server{"127.0.0.1", false};
};

TEST_F(HttpClientTest, ApiClientAnnouncesItselfAndDecodesGzip) {
  auto echo = api_get("/echo");
  ASSERT_TRUE(echo) << error_text(echo.error(), "");
  EXPECT_EQ(echo->head.status, 200);
  EXPECT_NE(echo->body.find("\"User-Agent\": \"Lumoracast/1.0\""), std::string::npos);
  EXPECT_NE(echo->body.find("\"Accept-Encoding\": \"gzip, deflate\""), std::string::npos);
  auto zipped = api_get("/gzip");
  ASSERT_TRUE(zipped);
  EXPECT_EQ(zipped->body.substr(0, 13), "decoded text ");
  EXPECT_EQ(zipped->body.size(), 13u * 50);
  EXPECT_TRUE(zipped->head.decoded);
  // A client that announces no coding (the media client's images) gets the bytes as sent.
  auto as_sent = HttpClient(HttpClientSettings{}).get({server.base() + "/gzip"});
  ASSERT_TRUE(as_sent);
  EXPECT_FALSE(as_sent->head.decoded);
  EXPECT_EQ(as_sent->body.substr(0, 2), "\x1f\x8b");
}

TEST_F(HttpClientTest, StatusesArePassedToTheCaller) {
  auto missing = api_get("/status?code=404");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->head.status, 404);
  EXPECT_EQ(missing->head.header("content-type"), "text/html");
  EXPECT_EQ(missing->body, "<html>not found</html>");
}

TEST_F(HttpClientTest, OurLoopFollowsTenRedirectsAndNoMore) {
  auto ten = api_get("/chain?n=10");
  ASSERT_TRUE(ten) << error_text(ten.error(), "");
  EXPECT_EQ(ten->body, "chain-end");
  EXPECT_NE(ten->final_url.find("/chain?n=0"), std::string::npos);
  int before = server.hits();
  auto eleven = api_get("/chain?n=11");
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().kind, HttpErrorKind::Redirect);
  EXPECT_EQ(server.hits() - before, 11);  // the eleventh target is never requested

  for (const char* target : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
    auto refused = api_get(std::string("/redirect?to=") + target);
    ASSERT_FALSE(refused) << target;
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Redirect) << target;
  }
  auto redirect_303 = api_get("/redirect?code=303&to=/img%3Fsize%3D3");
  ASSERT_TRUE(redirect_303);
  EXPECT_EQ(redirect_303->body.size(), 3u);
}

TEST_F(HttpClientTest, ErrorTextsCarryNoUrlQueryOrCredentials) {
  const std::string secret_query = "?username=alice&password=hunter2&token=s3cr3t";
  std::vector<std::string> urls = {
      "http://alice:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/chain" + secret_query +
          "&n=11",
      "http://alice:hunter2@127.0.0.1:1/player_api.php" + secret_query,
      "http://127.0.0.1:" + std::to_string(server.port()) + "/short" + secret_query,
      "ftp://alice:hunter2@127.0.0.1/" + secret_query,
      "http://no-such-host.invalid/get.php" + secret_query,
  };
  for (const auto& url : urls) {
    auto failed = HttpClient(api_client_settings(proxy_state)).get({url});
    ASSERT_FALSE(failed) << url;
    // Without the URL to take out: the client's texts must never have held it.
    std::string text = error_text(failed.error(), "");
    EXPECT_FALSE(text.empty());
    for (const char* secret :
         {"alice", "hunter2", "s3cr3t", "player_api", "127.0.0.1", "no-such-host", "chain", "?"})
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

TEST_F(HttpClientTest, ErrorTextJoinsCausesAndDropsTheUrl) {
  EXPECT_EQ(error_text({HttpErrorKind::Connect, "error sending request", {}}, ""),
            "error sending request");
  EXPECT_EQ(error_text({HttpErrorKind::Connect, "a", {"b", "b"}}, "http://h/"), "a: b: b");
  EXPECT_EQ(error_text({HttpErrorKind::Connect, "a", {"at http://h/x?k=1"}}, "http://h/x?k=1"),
            "a: at ");
}

TEST_F(HttpClientTest, BodyLimitsStopDeclaredAndStreamedBodies) {
  HttpClient client(api_client_settings(proxy_state));
  HttpRequest at_limit{server.base() + "/img?size=100&nolength=1"};
  at_limit.max_body_bytes = 100;
  auto fits = client.get(at_limit);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->body.size(), 100u);
  for (const char* path :
       {"/img?size=101", "/img?size=101&nolength=1", "/img?size=5&declared=101"}) {
    HttpRequest request{server.base() + path};
    request.max_body_bytes = 100;
    auto over = client.get(request);
    ASSERT_FALSE(over) << path;
    EXPECT_EQ(over.error().kind, HttpErrorKind::TooLarge) << path;
  }
  // A coded body counts once decoded.
  HttpRequest zipped{server.base() + "/gzip"};
  zipped.max_body_bytes = 13 * 50;
  ASSERT_TRUE(client.get(zipped));
  zipped.max_body_bytes = 13 * 50 - 1;
  auto unzipped_over = client.get(zipped);
  ASSERT_FALSE(unzipped_over);
  EXPECT_EQ(unzipped_over.error().kind, HttpErrorKind::TooLarge);
  auto short_body = client.get({server.base() + "/short"});
  ASSERT_FALSE(short_body);
  EXPECT_EQ(short_body.error().kind, HttpErrorKind::Body);
}

// Codings named on several Content-Encoding lines are one list in the order of the lines,
// whatever the case of the field's name and the blanks around its values; the bound of five
// codings counts them across the lines.
TEST_F(HttpClientTest, CodingsOnSeparateLinesStackInTheirOrder) {
  std::string text;
  for (int n = 0; n < 400; ++n) text += "{\"name\":\"Canal " + std::to_string(n) + "\"},";
  using testsupport::gz;
  using testsupport::zl;
  auto gz_times = [](std::string bytes, int count) {
    for (int i = 0; i < count; ++i) bytes = gz(bytes);
    return bytes;
  };
  auto lines = [](const std::string& value, int count) {
    std::string head;
    for (int i = 0; i < count; ++i) head += "Content-Encoding: " + value + "\r\n";
    return head;
  };
  struct Case {
    std::string name;
    std::string head;  // the Content-Encoding lines
    std::string body;
    bool decodes;
  } cases[] = {
      {"two gzip lines", lines("gzip", 2), gz(gz(text)), true},
      {"deflate, then gzip", "Content-Encoding: deflate\r\nContent-Encoding: gzip\r\n",
       gz(zl(text)), true},
      {"the same lines the other way round",
       "Content-Encoding: gzip\r\nContent-Encoding: deflate\r\n", gz(zl(text)), false},
      {"names in any case", "content-encoding: deflate\r\nCONTENT-ENCODING: gzip\r\n", gz(zl(text)),
       true},
      {"blanks around the values, an empty line between",
       "Content-Encoding:\t deflate \t\r\nContent-Encoding:\r\nContent-Encoding:   gzip  \r\n",
       gz(zl(text)), true},
      {"a list, then a line", "Content-Encoding: gzip ,deflate\r\ncontent-encoding: gzip\r\n",
       gz(zl(gz(text))), true},
      {"five on three lines", lines("gzip, gzip", 2) + lines("GZIP", 1), gz_times(text, 5), true},
      {"six on two lines", lines("gzip, gzip, gzip", 2), gz_times(text, 6), false},
      {"six lines", lines("gzip", 6), gz_times(text, 6), false},
      {"five gzip lines and identity", lines("gzip", 5) + lines("identity", 1), gz_times(text, 5),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testnet::RawReplyServer peer("HTTP/1.1 200 OK\r\n" + c.head +
                                 "Content-Length: " + std::to_string(c.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + c.body);
    ASSERT_TRUE(peer.ready());
    auto response = HttpClient(api_client_settings(proxy_state)).get({peer.url("/player_api.php")});
    if (!c.decodes) {
      ASSERT_FALSE(response) << response->body.size() << " bytes";
      EXPECT_EQ(response.error().text, "error decoding response body");
      continue;
    }
    ASSERT_TRUE(response) << error_text(response.error(), "");
    EXPECT_TRUE(response->head.decoded);
    EXPECT_TRUE(response->body == text) << response->body.size() << " of " << text.size();
  }
}

TEST_F(HttpClientTest, SharedClientIsBuiltOnceAndReusesConnections) {
  std::vector<std::shared_ptr<const HttpClient>> got(16);
  std::barrier start(16);
  std::vector<std::thread> callers;
  for (int i = 0; i < 16; ++i)
    callers.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = shared_http_client(proxy_state);
    });
  for (auto& caller : callers) caller.join();
  for (const auto& client : got) EXPECT_EQ(client, got[0]);

  int connections_before = server.connections();
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(shared_http_client(proxy_state)->get({server.base() + "/img"}));
  // One connection for the five requests, one more for the count itself.
  EXPECT_EQ(server.connections() - connections_before, 2);

  reset_api_client();
  auto rebuilt = shared_http_client(proxy_state);
  EXPECT_NE(rebuilt, got[0]);
  EXPECT_EQ(shared_http_client(proxy_state), rebuilt);
}

TEST_F(HttpClientTest, PinnedHostConnectsOnlyToItsAddresses) {
  HttpClientSettings settings = api_client_settings(proxy_state);
  const PinnedHost pin{"pinned.invalid", {{asio::ip::make_address("127.0.0.1"), 0}}};
  auto pinned_get = [&pin](const HttpClient& client, const std::string& url) {
    HttpRequest request{url};
    request.pinned = pin;
    return client.get(request);
  };
  const std::string url = "http://pinned.invalid:" + std::to_string(server.port()) + "/img?size=7";
  HttpClient client(settings);
  const int connections_before = server.connections();
  auto pinned = pinned_get(client, url);
  ASSERT_TRUE(pinned) << error_text(pinned.error(), "");
  EXPECT_EQ(pinned->body.size(), 7u);

  // Host names match without regard to ASCII case, as the resolver would have.
  auto other_case =
      pinned_get(client, "http://Pinned.INVALID:" + std::to_string(server.port()) + "/img?size=2");
  ASSERT_TRUE(other_case) << error_text(other_case.error(), "");
  // The pin travels with each request: one client keeps its connection across them (one more
  // connection for the count itself).
  EXPECT_EQ(server.connections() - connections_before, 2);

  int before = server.hits();
  settings.connect_filter = [](const asio::ip::address& ip) { return !ip.is_loopback(); };
  auto refused = pinned_get(HttpClient(settings), url);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpErrorKind::Connect);
  EXPECT_EQ(server.hits(), before);
}

TEST_F(HttpClientTest, RedirectPolicyPinsEachHop) {
  HttpClientSettings settings = api_client_settings(proxy_state);
  std::vector<std::vector<std::string>> seen;
  settings.redirect_policy = [&](const std::vector<std::string>& previous,
                                 const ParsedUrl& next) -> HttpResult<std::optional<PinnedHost>> {
    seen.push_back(previous);
    return std::optional<PinnedHost>(
        PinnedHost{next.host, {{asio::ip::make_address("127.0.0.1"), 0}}});
  };
  const std::string port = std::to_string(server.port());
  auto followed = HttpClient(settings).get(
      {server.base() + "/redirect?to=http://hop.invalid:" + port + "/img%3Fsize%3D9"});
  ASSERT_TRUE(followed) << error_text(followed.error(), "");
  EXPECT_EQ(followed->body.size(), 9u);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].size(), 1u);
}

class ProxyRoutes : public HttpClientTest {
 protected:
  bool via_proxy(const HttpResult<HttpResponse>& echo) {
    return echo && echo->body.find("tinyproxy") != std::string::npos;
  }
  Tinyproxy tinyproxy;
};

TEST_F(ProxyRoutes, EnvironmentProxiesInBothCasesWithNoProxyInUse) {
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  EXPECT_FALSE(via_proxy(api_get("/echo")));
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    setenv(name, tinyproxy.url().c_str(), 1);
    auto echo = api_get("/echo");
    EXPECT_TRUE(via_proxy(echo)) << name;
    unsetenv(name);
  }
  setenv("HTTP_PROXY", tinyproxy.url().c_str(), 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  EXPECT_FALSE(via_proxy(api_get("/echo"))) << "NO_PROXY exempts the host";
  setenv("no_proxy", "other.example", 1);
  EXPECT_TRUE(via_proxy(api_get("/echo"))) << "lower case wins over NO_PROXY";
}

TEST_F(ProxyRoutes, NoProxyListTakenOutOfTheEnvironmentStillExemptsItsHosts) {
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  setenv("HTTP_PROXY", tinyproxy.url().c_str(), 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  proxy_state.set_desktop_proxy(proxy::take_desktop_proxy_from_environment());
  EXPECT_EQ(std::getenv("NO_PROXY"), nullptr);
  EXPECT_FALSE(via_proxy(api_get("/echo"))) << "the list taken at start exempts the host";
  proxy_state.set_desktop_proxy({.http_proxy = tinyproxy.url(), .no_proxy = "other.example"});
  setenv("no_proxy", "127.0.0.1", 1);
  EXPECT_TRUE(via_proxy(api_get("/echo"))) << "the environment no longer speaks once one is taken";
}

TEST_F(ProxyRoutes, HttpProxyTakenOutOfTheEnvironmentStillCarriesTheirRequests) {
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  setenv("http_proxy", tinyproxy.url().c_str(), 1);
  setenv("HTTP_PROXY",
         ("http://127.0.0.1:" + std::to_string(testnet::free_loopback_port())).c_str(), 1);
  proxy_state.set_desktop_proxy(proxy::take_desktop_proxy_from_environment());
  EXPECT_EQ(std::getenv("http_proxy"), nullptr);
  EXPECT_TRUE(via_proxy(api_get("/echo"))) << "the lower case taken still wins over HTTP_PROXY";
}

// Both letter cases set, with different values: the lower-case name wins, and an empty one
// counts as unset, as libcurl reads them; the same when start-up has taken them out of the
// environment. (libcurl itself ignores HTTP_PROXY; the clients honour it after http_proxy.)
TEST_F(ProxyRoutes, TheLowerCaseNameWinsWhetherReadOrTakenAtStart) {
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  const std::string carrier = tinyproxy.url();
  const std::string dead = "http://127.0.0.1:" + std::to_string(testnet::free_loopback_port());
  struct Case {
    std::vector<std::pair<const char*, std::string>> variables;
    bool via;
  };
  const Case cases[] = {
      {{{"http_proxy", carrier}, {"HTTP_PROXY", dead}}, true},
      {{{"http_proxy", ""}, {"HTTP_PROXY", carrier}}, true},
      {{{"all_proxy", carrier}, {"ALL_PROXY", dead}}, true},
      {{{"all_proxy", ""}, {"ALL_PROXY", carrier}}, true},
      {{{"HTTP_PROXY", carrier}, {"no_proxy", "other.example"}, {"NO_PROXY", "127.0.0.1"}}, true},
      {{{"http_proxy", carrier}, {"no_proxy", "other.example"}, {"NO_PROXY", "127.0.0.1"}}, true},
      {{{"http_proxy", carrier}, {"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}}, false},
      {{{"http_proxy", carrier}, {"NO_PROXY", "127.0.0.1"}}, false},
  };
  for (bool taken : {false, true}) {
    for (const Case& c : cases) {
      std::string what = taken ? "taken at start:" : "read:";
      for (const auto& [name, value] : c.variables) {
        setenv(name, value.c_str(), 1);
        what += std::string(" ") + name + "=" + value;
      }
      proxy::ProxyState state;
      if (taken) state.set_desktop_proxy(proxy::take_desktop_proxy_from_environment());
      auto echo = HttpClient(api_client_settings(state)).get({server.base() + "/echo"});
      ASSERT_TRUE(echo) << what << ": " << error_text(echo.error(), "");
      EXPECT_EQ(via_proxy(echo), c.via) << what;
      for (const char* name : kProxyVariables) unsetenv(name);
    }
  }
}

// A name the desktop's list exempts goes straight to its (pinned) address; any other goes to the
// desktop's proxy, which hands it on to the same server without a lookup of its own.
TEST_F(ProxyRoutes, DesktopNoProxyDomainFormsSendTheirNamesDirect) {
  Tinyproxy desktop("127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(desktop.ready()) << "tinyproxy did not start";
  struct Case {
    const char* list;
    const char* host;
    bool direct;
  };
  for (const Case& c : {Case{"*.lan", "tv.lan", true}, Case{"*lan", "tv.lan", true},
                        Case{"other.example, *.LAN", "tv.lan", true}, Case{"*.lan", "lan", true},
                        Case{"*lan", "tvlan", false}, Case{"*.other", "tv.lan", false}}) {
    const std::string what = std::string(c.list) + " / " + c.host;
    proxy_state.set_desktop_proxy({.http_proxy = desktop.url(), .no_proxy = c.list});
    const PinnedHost pin{c.host, {{asio::ip::make_address("127.0.0.1"), 0}}};
    const std::string url =
        "http://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/echo";
    auto echo = HttpClient(api_client_settings(proxy_state)).get({url, pin});
    ASSERT_TRUE(echo) << what << ": " << error_text(echo.error(), "");
    EXPECT_EQ(echo->head.status, 200) << what;
    EXPECT_EQ(via_proxy(echo), !c.direct) << what;
  }
}

TEST_F(ProxyRoutes, ProxyInUseIgnoresTheEnvironment) {
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  const std::string dead = "http://127.0.0.1:" + std::to_string(testnet::free_loopback_port());
  setenv("http_proxy", dead.c_str(), 1);
  setenv("HTTP_PROXY", dead.c_str(), 1);
  setenv("no_proxy", "*", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  // With no proxy in use, no_proxy=* sends it straight past the dead environment proxy.
  auto direct = shared_http_client(proxy_state)->get({server.base() + "/echo"});
  ASSERT_TRUE(direct);
  EXPECT_FALSE(via_proxy(direct));
  net::register_client_resets(proxy_state);
  use_proxy("http", " 127.0.0.1 ", tinyproxy.port());
  auto echo = api_get("/echo");
  ASSERT_TRUE(echo) << error_text(echo.error(), "");
  EXPECT_TRUE(via_proxy(echo));

  // The cached client follows each proxy change: proxy::set_proxy_config empties it.
  EXPECT_TRUE(via_proxy(shared_http_client(proxy_state)->get({server.base() + "/echo"})));
  use_no_proxy();
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  EXPECT_FALSE(via_proxy(shared_http_client(proxy_state)->get({server.base() + "/echo"})));
}

TEST_F(ProxyRoutes, ProxyInUseThatCannotBeAppliedFailsTheRequest) {
  for (const char* bad : {"ftp", "SOCKS9", "socks5 "}) {
    use_proxy(bad, "127.0.0.1", 1080);
    setenv("http_proxy", tinyproxy.url().c_str(), 1);
    int before = server.hits();
    auto failed = api_get("/echo");
    ASSERT_FALSE(failed) << bad;
    EXPECT_EQ(failed.error().kind, HttpErrorKind::Proxy) << bad;
    EXPECT_EQ(server.hits(), before) << bad;
  }
  use_proxy("http", "127.0.0.1", static_cast<uint16_t>(testnet::free_loopback_port()));
  auto unreachable = api_get("/echo");
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().kind, HttpErrorKind::Proxy);
}

}  // namespace
}  // namespace lumora::net

namespace lumora::net {
namespace {

// A CA and a server certificate for 127.0.0.1, made with the openssl tool.
struct TestPki {
  TestPki() {
    dir = std::filesystem::temp_directory_path() / ("lumora-pki-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    std::ofstream(dir / "ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    ready = testnet::run_quiet("cd " + d +
                               " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key"
                               " -out ca.pem -days 2 -subj '/CN=Lumoracast Test CA'"
                               " && openssl req -newkey rsa:2048 -nodes -keyout srv.key"
                               " -out srv.csr -subj '/CN=127.0.0.1'"
                               " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key"
                               " -CAcreateserial -out srv.pem -days 2 -extfile ext") == 0;
  }
  ~TestPki() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  bool ready = false;
};

TEST(HttpClientTls, VerifiesAgainstTheSystemStoreAndTheTestCa) {
  TestPki pki;
  ASSERT_TRUE(pki.ready) << "openssl could not make the test certificates";
  ImageServer tls("127.0.0.1", false, {},
                  {"--tls", (pki.dir / "srv.pem").string(), (pki.dir / "srv.key").string()});
  ASSERT_TRUE(tls.ready());
  const std::string url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/img?size=5";
  proxy::ProxyState proxy_state;
  set_extra_ca_file("");
  auto untrusted = HttpClient(api_client_settings(proxy_state)).get({url});
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, HttpErrorKind::Tls) << error_text(untrusted.error(), "");

  set_extra_ca_file((pki.dir / "ca.pem").string());
  auto trusted = HttpClient(api_client_settings(proxy_state)).get({url});
  set_extra_ca_file("");
  ASSERT_TRUE(trusted) << error_text(trusted.error(), "");
  EXPECT_EQ(trusted->body.size(), 5u);
}

}  // namespace
}  // namespace lumora::net
