// The bridge end to end on loopback: curl and raw sockets through it to a recording origin, via
// a real microsocks with and without credentials and a scripted SOCKS4/4a/5 server. Byte-exact
// replies, silent refusals, the head limit and time-out, the connection cap and the share of
// connections without the token, the dial's time-out and end with the client, one request per
// forwarded connection, and a stop that closes every tunnel and joins.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "bridge/bridge.hpp"
#include "bridge/peers.hpp"
#include "common/ascii.hpp"
#include "support/base64_encode.hpp"
#include "support/thread_limit.hpp"

namespace lumora::bridge {
namespace {

using testsupport::base64;

using testing::Credentials;
using testing::MicroSocks;
using testing::Origin;
using testing::RawClient;
using testing::ScriptedSocks;
using testing::SilentListener;

const std::string k407 =
    "HTTP/1.1 407 Proxy Authentication Required\r\n"
    "Proxy-Authenticate: Basic realm=\"Lumoracast\"\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n\r\n";
const std::string k200 = "HTTP/1.1 200 Connection Established\r\n\r\n";
const std::string k502 = "HTTP/1.1 502 Bad Gateway\r\n\r\n";
const Credentials kAccount{"alice", "s3cret"};

struct CurlReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

size_t append_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One GET of url through proxy on curl (reused when given, so its connections are kept).
CurlReply curl_get(const std::string& url, const std::string& proxy, bool tunnel,
                   CURL* reused = nullptr) {
  CURL* curl = reused != nullptr ? reused : curl_easy_init();
  CurlReply reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, tunnel ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (reused == nullptr) curl_easy_cleanup(curl);
  return reply;
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    ASSERT_TRUE(origin.ready()) << "origin did not start";
    ASSERT_TRUE(other_origin.ready()) << "origin did not start";
    ASSERT_TRUE(socks.ready()) << "microsocks did not start";
    use_socks(socks.port());
  }
  void TearDown() override { state.set_bridge_stopper({}); }

  void use_socks(uint16_t port, std::optional<std::string> user = std::nullopt,
                 std::optional<std::string> password = std::nullopt) {
    proxy::set_proxy_config(state, {true, "socks5", "127.0.0.1", port, user, password});
  }

  // Starts the bridge (or takes the running one) and reads its port and token from the URL.
  std::string start() { return start(handle); }
  std::string start(BridgeHandle& which) {
    std::optional<std::string> url = ensure_bridge(which);
    EXPECT_TRUE(url.has_value());
    if (!url) return {};
    static const std::regex form("http://x:([0-9a-f]{64})@127\\.0\\.0\\.1:([0-9]+)");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(*url, match, form)) << *url;
    token = match[1];
    port = static_cast<uint16_t>(std::stoi(match[2]));
    return *url;
  }

  std::string auth_line() const {
    return "Proxy-Authorization: Basic " + base64("x:" + token) + "\r\n";
  }
  std::string get_head(const Origin& to, const std::string& path, bool with_auth = true) const {
    return "GET http://" + to.authority() + path + " HTTP/1.1\r\nHost: " + to.authority() + "\r\n" +
           (with_auth ? auth_line() : "") + "\r\n";
  }
  std::string connect_head(const std::string& target) const {
    return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + auth_line() + "\r\n";
  }

  // What one raw exchange gets back: everything until the bridge closes.
  std::string exchange(const std::string& bytes) {
    RawClient client(port);
    EXPECT_TRUE(client.connected());
    client.send(bytes);
    std::string got = client.read_to_end();
    EXPECT_TRUE(client.closed()) << "the bridge kept the connection open";
    return got;
  }

  // No byte an origin got carries the token or a Proxy-Authorization line.
  void expect_no_secret_reached(const Origin& which) {
    for (const auto& record : which.records()) {
      const std::string all =
          record.value("head", "") + record.value("body", "") + record.value("extra", "");
      EXPECT_EQ(all.find(token), std::string::npos) << all;
      EXPECT_EQ(ascii_lower(all).find("proxy-authorization"), std::string::npos) << all;
    }
  }

  proxy::ProxyState state;
  Origin origin;
  Origin other_origin;
  MicroSocks socks;
  std::string token;
  uint16_t port = 0;
  BridgeHandle handle{state};  // last: stopped before the peers and the proxy state go
};

TEST_F(BridgeTest, UrlKeepsItsTokenAndPortWhileRunningAndChangesAfterAStop) {
  const std::string first = start();
  const std::string first_token = token;
  EXPECT_EQ(ensure_bridge(handle), first);
  EXPECT_EQ(ensure_bridge(handle), first);
  EXPECT_TRUE(testnet::port_accepts("127.0.0.1", port));
  const uint16_t first_port = port;

  stop_bridge(handle);
  EXPECT_FALSE(testnet::port_accepts("127.0.0.1", first_port));
  stop_bridge(handle);  // nothing runs: nothing to do

  start();
  EXPECT_NE(token, first_token);
  EXPECT_TRUE(testnet::port_accepts("127.0.0.1", port));
}

TEST_F(BridgeTest, CurlReachesTheOriginWithAndWithoutSocksCredentials) {
  MicroSocks guarded(kAccount);
  ASSERT_TRUE(guarded.ready());
  const std::string url = start();
  const std::string target = "http://" + origin.authority() + "/path/a?q=1&r=2";
  struct Case {
    const char* what;
    bool guarded;
    bool tunnel;
  } cases[] = {
      {"absolute form, open server", false, false},
      {"CONNECT, open server", false, true},
      {"absolute form, server with credentials", true, false},
      {"CONNECT, server with credentials", true, true},
  };
  for (const Case& c : cases) {
    if (c.guarded) {
      use_socks(guarded.port(), kAccount.first, kAccount.second);
    } else {
      use_socks(socks.port());
    }
    CurlReply reply = curl_get(target, url, c.tunnel);
    ASSERT_EQ(reply.code, CURLE_OK) << c.what << ": " << curl_easy_strerror(reply.code);
    EXPECT_EQ(reply.status, 200) << c.what;
    auto body = nlohmann::json::parse(reply.body, nullptr, false);
    EXPECT_EQ(body.value("target", ""), "/path/a?q=1&r=2") << c.what << reply.body;
    EXPECT_EQ(body.value("port", 0), origin.port()) << c.what;
  }
  auto records = origin.records();
  ASSERT_EQ(records.size(), 4u);
  // Forwarded requests go on in origin form, asked to close after their answer.
  EXPECT_NE(records[0].value("head", "").find("Connection: close\r\n"), std::string::npos);
  expect_no_secret_reached(origin);
}

TEST_F(BridgeTest, RepliesAreByteExact) {
  start();
  EXPECT_EQ(k407.size(), 130u);
  EXPECT_EQ(k200.size(), 39u);
  EXPECT_EQ(k502.size(), 28u);

  EXPECT_EQ(exchange(get_head(origin, "/", false)), k407);
  const std::string wrong = "Proxy-Authorization: Basic " + base64("x:" + std::string(64, '0'));
  EXPECT_EQ(exchange("GET http://" + origin.authority() + "/ HTTP/1.1\r\n" + wrong + "\r\n\r\n"),
            k407);
  EXPECT_EQ(exchange("CONNECT " + origin.authority() + " HTTP/1.1\r\n\r\n"), k407);

  const std::string closed_port = std::to_string(testnet::free_loopback_port());
  EXPECT_EQ(exchange(connect_head("127.0.0.1:" + closed_port)), k502);
  EXPECT_EQ(
      exchange("GET http://127.0.0.1:" + closed_port + "/ HTTP/1.1\r\n" + auth_line() + "\r\n"),
      k502);

  RawClient tunnel(port);
  tunnel.send(connect_head(origin.authority()));
  EXPECT_EQ(tunnel.read_bytes(k200.size()), k200);
  tunnel.send("GET /inside HTTP/1.1\r\nHost: o\r\n\r\n");
  const std::string answer = tunnel.read_to_end();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_NE(answer.find("\"/inside\""), std::string::npos) << answer;
}

TEST_F(BridgeTest, RefusalsCloseWithoutAByte) {
  start();
  const std::string o = origin.authority();
  const std::string auth = auth_line();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CONNECT target ending in a colon", "CONNECT 127.0.0.1: HTTP/1.1\r\n" + auth + "\r\n"},
      {"CONNECT to port 70000", "CONNECT 127.0.0.1:70000 HTTP/1.1\r\n" + auth + "\r\n"},
      {"CONNECT without a target", "CONNECT\r\n" + auth + "\r\n"},
      {"origin-form target", "GET /path HTTP/1.1\r\nHost: " + o + "\r\n" + auth + "\r\n"},
      {"https target", "GET https://" + o + "/ HTTP/1.1\r\n" + auth + "\r\n"},
      {"mixed-case scheme", "GET Http://" + o + "/ HTTP/1.1\r\n" + auth + "\r\n"},
      {"head not UTF-8", "GET http://" + o + "/ HTTP/1.1\r\nX-Bad: \xff\xfe\r\n" + auth + "\r\n"},
      {"ambiguous body framing", "POST http://" + o + "/ HTTP/1.1\r\nContent-Length: 3\r\n" +
                                     "Transfer-Encoding: chunked\r\n" + auth + "\r\n"},
      {"client ends before the head does", "GET http://" + o + "/ HTTP/1.1\r\n" + auth},
  };
  for (const Case& c : cases) {
    RawClient client(port);
    client.send(c.bytes);
    client.shutdown_send();
    EXPECT_EQ(client.read_to_end(), "") << c.what;
    EXPECT_TRUE(client.closed()) << c.what;
  }
  // Nothing reached the origin.
  EXPECT_TRUE(origin.records().empty());
}

TEST_F(BridgeTest, NoSocksProxyInUseClosesWithoutAByte) {
  start();
  for (proxy::ProxyConfig config : {
           proxy::ProxyConfig{false, "socks5", "127.0.0.1", socks.port()},
           proxy::ProxyConfig{true, "http", "127.0.0.1", socks.port()},
           proxy::ProxyConfig{true, "socks5", "  ", socks.port()},
           proxy::ProxyConfig{true, "socks5", "127.0.0.1", 0},
       }) {
    proxy::set_proxy_config(state, config);  // no stopper registered: the bridge stays
    EXPECT_EQ(exchange(connect_head(origin.authority())), "") << config.scheme;
    EXPECT_EQ(exchange(get_head(origin, "/")), "") << config.scheme;
  }
  EXPECT_TRUE(origin.records().empty());
}

TEST_F(BridgeTest, HeadLimit) {
  start();
  const std::string start_line = "GET http://" + origin.authority() + "/big HTTP/1.1\r\n";
  {
    // More than 65,536 bytes without the end of a head: closed, no reply.
    RawClient client(port);
    client.send(start_line + "X-Pad: " + std::string(70'000, 'a'));
    EXPECT_EQ(client.read_to_end(), "");
    EXPECT_TRUE(client.closed());
  }
  {
    // Lines ended by a line feed alone never end the head: no 407 for this one, only the limit.
    RawClient client(port);
    client.send("GET http://" + origin.authority() + "/ HTTP/1.1\nHost: o\n\n");
    client.send(std::string(66'000, 'b'));
    EXPECT_EQ(client.read_to_end(), "");
    EXPECT_TRUE(client.closed());
  }
  // Whole heads with the token in one write each, so the read that crosses the limit is the one
  // that ends them: the limit counts the closing empty line too.
  struct Sized {
    size_t size;
    bool served;
  } sized[] = {{65'536, true}, {65'537, false}, {70'000, false}};
  for (const Sized& c : sized) {
    const std::string head_start = start_line + auth_line() + "X-Pad: ";
    const std::string head =
        head_start + std::string(c.size - head_start.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(head.size(), c.size);
    RawClient client(port);
    client.send(head);
    const std::string answer = client.read_to_end();
    EXPECT_TRUE(client.closed()) << c.size;
    if (c.served)
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << c.size << answer.substr(0, 200);
    else
      EXPECT_EQ(answer, "") << c.size;
  }
  EXPECT_EQ(origin.records().size(), 1u) << "a head past the limit was forwarded";
  {
    // Just under the limit, in many small writes with the terminator split between two: served.
    const std::string pad = "X-Pad: " + std::string(65'000 - start_line.size(), 'c') + "\r\n";
    const std::string head = start_line + auth_line() + pad + "\r\n";
    ASSERT_LE(head.size(), 65'536u);
    RawClient client(port);
    for (size_t at = 0; at + 2 < head.size(); at += 1000)
      client.send(std::string_view(head).substr(at, std::min<size_t>(1000, head.size() - 2 - at)));
    client.send("\r\n");
    const std::string answer = client.read_to_end();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
  }
}

TEST_F(BridgeTest, ForwardedHeadIsRewrittenAndEarlyBytesGoFirst) {
  start();
  const std::string o = origin.authority();
  exchange("GET http://" + o + "/p/q?x=1&y=2 HTTP/1.0\r\nHost: " + o + "\r\n" + auth_line() +
           "X-Kept: kept\r\nProxy-Connection: keep-alive\r\nproxy-authorization: again\r\n\r\n");
  exchange("GET http://" + o + " HTTP/1.1\r\nHost: " + o + "\r\n" + auth_line() + "\r\n");
  exchange("GET HTTP://" + o + "/upper HTTP/1.1\r\n" + auth_line() + "\r\n");
  const std::string posted = exchange("POST http://" + o + "/form HTTP/1.1\r\nHost: " + o +
                                      "\r\nContent-Length: 5\r\n" + auth_line() + "\r\nhello");
  EXPECT_NE(posted.find("\"body\": \"hello\""), std::string::npos) << posted;
  const std::string tunnelled =
      exchange(connect_head(o) + "GET /early HTTP/1.1\r\nHost: " + o + "\r\n\r\n");
  EXPECT_TRUE(tunnelled.starts_with(k200 + "HTTP/1.1 200 OK\r\n")) << tunnelled;

  auto records = origin.records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].value("head", ""), "GET /p/q?x=1&y=2 HTTP/1.1\r\nHost: " + o +
                                              "\r\nX-Kept: kept\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(records[1].value("head", ""),
            "GET / HTTP/1.1\r\nHost: " + o + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(records[2].value("head", ""), "GET /upper HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(records[3].value("body", ""), "hello");
  EXPECT_EQ(records[4].value("head", ""), "GET /early HTTP/1.1\r\nHost: " + o + "\r\n\r\n");
  expect_no_secret_reached(origin);
}

TEST_F(BridgeTest, KeptAliveConnectionCarriesOneRequestOnly) {
  start();
  struct Case {
    const char* what;
    bool pipelined;  // the second request in the same write as the first
    bool other_host;
    bool second_with_token;
  } cases[] = {
      {"pipelined, other host", true, true, true},
      {"pipelined, same host without the token", true, false, false},
      {"after the answer, other host", false, true, true},
      {"after the answer, same host without the token", false, false, false},
  };
  for (const Case& c : cases) {
    Origin first, second;
    ASSERT_TRUE(first.ready() && second.ready());
    const std::string one = "GET http://" + first.authority() +
                            "/one HTTP/1.1\r\nHost: " + first.authority() +
                            "\r\nConnection: keep-alive\r\n" + auth_line() + "\r\n";
    const std::string two = get_head(c.other_host ? second : first, "/two", c.second_with_token);
    {
      RawClient client(port);
      std::string answer;
      if (c.pipelined) {
        client.send(one + two);
      } else {
        client.send(one);
        answer = client.read_bytes(1);  // the first answer has begun
        client.send(two);
      }
      answer += client.read_to_end();
      EXPECT_TRUE(client.closed()) << c.what;
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << c.what << answer;
      EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.what << ": two answers";
      EXPECT_NE(answer.find("\"/one\""), std::string::npos) << c.what;
    }
    auto records = first.records();
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].value("extra", "?"), "") << c.what << ": a later request reached it";
    EXPECT_TRUE(second.records().empty()) << c.what;
    expect_no_secret_reached(first);
  }
}

TEST_F(BridgeTest, CurlKeepingItsConnectionReachesEachHostOnItsOwn) {
  const std::string url = start();
  CURL* curl = curl_easy_init();
  for (const Origin* to : {&origin, &other_origin, &origin}) {
    CurlReply reply = curl_get("http://" + to->authority() + "/kept", url, false, curl);
    ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    EXPECT_EQ(nlohmann::json::parse(reply.body, nullptr, false).value("port", 0), to->port());
  }
  curl_easy_cleanup(curl);
  EXPECT_EQ(origin.records().size(), 2u);
  EXPECT_EQ(other_origin.records().size(), 1u);
  for (const Origin* to : {&origin, &other_origin}) {
    for (const auto& record : to->records()) EXPECT_EQ(record.value("extra", "?"), "");
    expect_no_secret_reached(*to);
  }
}

TEST_F(BridgeTest, SocksFailuresGive502) {
  MicroSocks guarded(kAccount);
  ASSERT_TRUE(guarded.ready());
  start();
  const uint16_t nothing_there = static_cast<uint16_t>(testnet::free_loopback_port());
  struct Case {
    const char* what;
    uint16_t socks_port;
    std::optional<std::string> user, password;
  } cases[] = {
      {"wrong password", guarded.port(), kAccount.first, "wrong"},
      {"no credentials for a server that wants them", guarded.port(), std::nullopt, std::nullopt},
      {"empty user name: no authentication offered", guarded.port(), "", kAccount.second},
      {"SOCKS server down", nothing_there, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    use_socks(c.socks_port, c.user, c.password);
    EXPECT_EQ(exchange(connect_head(origin.authority())), k502) << c.what;
    EXPECT_EQ(exchange(get_head(origin, "/")), k502) << c.what;
  }
  EXPECT_TRUE(origin.records().empty());
}

TEST_F(BridgeTest, AnotherSocksServerKeepsTheBridgeAndTakesTheNextRequests) {
  MicroSocks guarded(kAccount);
  ASSERT_TRUE(guarded.ready());
  const std::string url = start();
  EXPECT_EQ(curl_get("http://" + origin.authority() + "/a", url, true).status, 200);
  use_socks(guarded.port(), kAccount.first, kAccount.second);
  EXPECT_EQ(ensure_bridge(handle), url);
  socks.stop();  // only the new server is left
  EXPECT_EQ(curl_get("http://" + origin.authority() + "/b", url, true).status, 200);
  EXPECT_EQ(curl_get("http://" + origin.authority() + "/c", url, false).status, 200);
}

TEST_F(BridgeTest, SwitchingToAnHttpProxyStopsTheBridgeAndItsTunnels) {
  state.set_bridge_stopper([this] { stop_bridge(handle); });
  start();
  RawClient tunnel(port);
  tunnel.send(connect_head(origin.authority()));
  ASSERT_EQ(tunnel.read_bytes(k200.size()), k200);

  proxy::set_proxy_config(state, {true, "http", "127.0.0.1", 3128});
  EXPECT_FALSE(testnet::port_accepts("127.0.0.1", port));
  EXPECT_EQ(tunnel.read_to_end(), "");
  EXPECT_TRUE(tunnel.closed());
}

TEST_F(BridgeTest, StopClosesEveryConnectionAndJoinsItsThread) {
  const int threads_before = testing::thread_count();
  start();
  EXPECT_EQ(testing::thread_count(), threads_before + 1);

  RawClient tunnel(port);  // an open tunnel, the origin waiting for a request
  tunnel.send(connect_head(origin.authority()));
  ASSERT_EQ(tunnel.read_bytes(k200.size()), k200);

  RawClient uploading(port);  // a forwarded request whose body is still coming
  uploading.send("POST http://" + origin.authority() + "/up HTTP/1.1\r\nContent-Length: 100\r\n" +
                 auth_line() + "\r\nonly ten..");

  RawClient half_head(port);  // a head that never ends
  half_head.send("GET http://" + origin.authority() + "/ HTTP/1.1\r\nHost: o\r\n");

  SilentListener silent;  // a SOCKS server that never answers the greeting
  use_socks(silent.port());
  RawClient dialling(port);
  dialling.send(connect_head(origin.authority()));
  ASSERT_TRUE(silent.wait_for_connection()) << "the bridge never dialled";

  stop_bridge(handle);
  EXPECT_EQ(testing::thread_count(), threads_before);
  EXPECT_FALSE(testnet::port_accepts("127.0.0.1", port));
  for (RawClient* client : {&tunnel, &uploading, &half_head, &dialling}) {
    EXPECT_EQ(client->read_to_end(), "");
    EXPECT_TRUE(client->closed());
  }
}

TEST_F(BridgeTest, RepeatedStopsRacingNewConnectionsLeaveNothingBehind) {
  const int threads_before = testing::thread_count();
  for (int round = 0; round < 20; ++round) {
    start();
    // Connections caught at whatever step they have reached when the stop comes.
    RawClient tunnel(port), forwarded(port), refused(port);
    tunnel.send(connect_head(origin.authority()));
    forwarded.send(get_head(origin, "/race"));
    refused.send(get_head(origin, "/race", false));
    if (round % 2 == 1) tunnel.read_bytes(k200.size());
    stop_bridge(handle);
    EXPECT_EQ(testing::thread_count(), threads_before) << round;
    EXPECT_FALSE(testnet::port_accepts("127.0.0.1", port)) << round;
    for (RawClient* client : {&tunnel, &forwarded, &refused}) {
      client->read_to_end();
      EXPECT_TRUE(client->closed()) << round;
    }
  }
}

TEST_F(BridgeTest, SpeaksTheSocksVersionItsSchemeNames) {
  ScriptedSocks scripted;
  ASSERT_TRUE(scripted.ready());
  const std::string url = start();
  using Text = std::optional<std::string>;
  struct Case {
    const char* what;
    std::string scheme;
    Text user;
    std::string host;     // as the player names it
    std::string version;  // as the server hears it
    std::string heard;    // the target host it hears
    nlohmann::json user_heard;
  } cases[] = {
      {"socks4, address", "socks4", std::nullopt, "127.0.0.1", "4", "127.0.0.1", ""},
      {"socks4, name looked up here", "socks4", "alice", "localhost", "4", "127.0.0.1", "alice"},
      {"socks4a, name for the server", "socks4a", std::nullopt, "localhost", "4a", "localhost", ""},
      {"socks4a, address", "socks4a", "bob", "127.0.0.1", "4", "127.0.0.1", "bob"},
      {"socks5h", "socks5h", std::nullopt, "localhost", "5", "localhost", nullptr},
  };
  for (const Case& c : cases) {
    for (bool tunnel : {true, false}) {
      proxy::set_proxy_config(state, {true, c.scheme, "127.0.0.1", scripted.port(), c.user, "pw"});
      const std::string target = "http://" + c.host + ":" + std::to_string(origin.port()) + "/v";
      CurlReply reply = curl_get(target, url, tunnel);
      ASSERT_EQ(reply.code, CURLE_OK) << c.what << ": " << curl_easy_strerror(reply.code);
      EXPECT_EQ(reply.status, 200) << c.what;
      EXPECT_EQ(nlohmann::json::parse(reply.body, nullptr, false).value("target", ""), "/v");
      const nlohmann::json dial = scripted.next_dial();
      ASSERT_TRUE(dial.is_object()) << c.what;
      EXPECT_EQ(dial.value("version", ""), c.version) << c.what;
      EXPECT_EQ(dial.value("host", ""), c.heard) << c.what;
      EXPECT_EQ(dial.value("port", 0), origin.port()) << c.what;
      EXPECT_EQ(dial["user"], c.user_heard) << c.what;
    }
  }
}

// Without a proxy in use the bridge dials the desktop's SOCKS proxy for each request's own
// scheme: a CONNECT is an https stream's (https_proxy), any other request an http one's
// (http_proxy), each else all_proxy.
TEST_F(BridgeTest, WithoutAProxyInUseEachRequestTakesTheDesktopsProxyForItsScheme) {
  ScriptedSocks for_http;
  ScriptedSocks for_https;
  ASSERT_TRUE(for_http.ready() && for_https.ready());
  const std::string http = "socks5://127.0.0.1:" + std::to_string(for_http.port());
  const std::string https = "socks5h://127.0.0.1:" + std::to_string(for_https.port());
  struct Case {
    const char* what;
    proxy::DesktopProxy desktop;
  } cases[] = {
      {"http_proxy and https_proxy", {.http_proxy = http, .https_proxy = https}},
      {"http_proxy, then all_proxy", {.http_proxy = http, .all_proxy = https}},
      {"https_proxy, then all_proxy", {.https_proxy = https, .all_proxy = http}},
  };
  proxy::set_proxy_config(state, proxy::ProxyConfig{});
  const std::string url = start();
  for (const Case& c : cases) {
    state.set_desktop_proxy(c.desktop);
    for (bool tunnel : {true, false}) {
      const std::string what = std::string(c.what) + (tunnel ? ", CONNECT" : ", GET");
      CurlReply reply = curl_get("http://" + origin.authority() + "/d", url, tunnel);
      ASSERT_EQ(reply.code, CURLE_OK) << what << ": " << curl_easy_strerror(reply.code);
      EXPECT_EQ(reply.status, 200) << what;
      ScriptedSocks& dialled = tunnel ? for_https : for_http;
      ScriptedSocks& passed_over = tunnel ? for_http : for_https;
      const nlohmann::json dial = dialled.next_dial();
      ASSERT_TRUE(dial.is_object()) << what;
      EXPECT_EQ(dial.value("port", 0), origin.port()) << what;
      EXPECT_TRUE(passed_over.next_dial(std::chrono::milliseconds(200)).is_null()) << what;
    }
  }
}

TEST_F(BridgeTest, Socks4RefusalsAndIpv6TargetsGive502) {
  ScriptedSocks refusing(true);
  ASSERT_TRUE(refusing.ready());
  start();
  const std::string v6 = "[::1]:" + std::to_string(origin.port());
  struct Case {
    const char* what;
    std::string scheme;
    std::string head;
  } cases[] = {
      {"socks4 server rejects the target", "socks4", connect_head(origin.authority())},
      {"socks4a server rejects the target", "socks4a", get_head(origin, "/")},
      {"IPv6 target over socks4", "socks4", connect_head(v6)},
      {"IPv6 target over socks4a", "socks4a",
       "GET http://" + v6 + "/ HTTP/1.1\r\n" + auth_line() + "\r\n"},
  };
  for (const Case& c : cases) {
    proxy::set_proxy_config(state, {true, c.scheme, "127.0.0.1", refusing.port()});
    EXPECT_EQ(exchange(c.head), k502) << c.what;
  }
  EXPECT_TRUE(origin.records().empty());
}

TEST_F(BridgeTest, BracketedIpv6TargetTakesTheDefaultPort) {
  ScriptedSocks scripted(true);  // refuses: only what it is asked for matters
  ASSERT_TRUE(scripted.ready());
  use_socks(scripted.port());
  start();
  struct Case {
    std::string head;
    int port;
  } cases[] = {
      {"GET http://[::1]/x HTTP/1.1\r\n" + auth_line() + "\r\n", 80},
      {"GET http://[::1] HTTP/1.1\r\n" + auth_line() + "\r\n", 80},
      {"GET http://[::1]:8080/x HTTP/1.1\r\n" + auth_line() + "\r\n", 8080},
      {connect_head("[::1]"), 443},
      {connect_head("[::1]:8443"), 8443},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exchange(c.head), k502) << c.head;
    const nlohmann::json dial = scripted.next_dial();
    ASSERT_TRUE(dial.is_object()) << c.head;
    EXPECT_EQ(dial.value("host", ""), "[::1]") << c.head;
    EXPECT_EQ(dial.value("port", 0), c.port) << c.head;
  }
}

TEST_F(BridgeTest, PastTheCapAConnectionWithoutTheTokenGivesWayAndTunnelsDoNot) {
  BridgeHandle limited(state, {.max_connections = 3});
  start(limited);
  {
    // Three tunnels fill the cap: a fourth connection is closed at once.
    std::vector<std::unique_ptr<RawClient>> tunnels;
    for (int i = 0; i < 3; ++i) {
      tunnels.push_back(std::make_unique<RawClient>(port));
      tunnels.back()->send(connect_head(origin.authority()));
      ASSERT_EQ(tunnels.back()->read_bytes(k200.size()), k200) << i;
    }
    RawClient excess(port);
    EXPECT_EQ(excess.read_to_end(), "");
    EXPECT_TRUE(excess.closed());
    // Those within the cap were kept: each still gets its answer.
    for (auto& tunnel : tunnels) {
      tunnel->send("GET /within HTTP/1.1\r\nHost: o\r\n\r\n");
      EXPECT_TRUE(tunnel->read_to_end().starts_with("HTTP/1.1 200 OK\r\n"));
    }
  }
  // Once they are gone, three idle connections fill it: each new one closes the oldest of them.
  std::vector<std::unique_ptr<RawClient>> idle;
  ASSERT_TRUE(testing::eventually([&] {
    idle.clear();
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawClient>(port));
    RawClient client(port);
    client.send(get_head(origin, "/again"));
    return client.read_to_end().starts_with("HTTP/1.1 200 OK\r\n");
  }));
  EXPECT_TRUE(testing::eventually([&] { return idle[0]->closed_by_now(); }));
  EXPECT_FALSE(idle[2]->closed_by_now());
}

TEST_F(BridgeTest, IdleConnectionsNeverKeepThePlayerOut) {
  // Nothing but the cap would close these idle connections.
  BridgeHandle limited(state, {.head_timeout = std::chrono::minutes(10)});
  const std::string url = start(limited);
  const std::string target = "http://" + origin.authority() + "/through";
  constexpr size_t kIdle = 300;
  constexpr size_t kShare = BridgeLimits{}.max_unauthenticated;
  std::vector<std::unique_ptr<RawClient>> idle;
  for (size_t i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<RawClient>(port));
  auto closed_count = [&] {
    size_t closed = 0;
    for (auto& client : idle) closed += client->closed_by_now() ? 1 : 0;
    return closed;
  };
  // They hold only their own share, the newest of them.
  EXPECT_TRUE(testing::eventually([&] { return closed_count() == kIdle - kShare; }))
      << closed_count();
  for (bool tunnel : {true, false}) {
    CurlReply reply = curl_get(target, url, tunnel);
    EXPECT_EQ(reply.code, CURLE_OK) << tunnel << ": " << curl_easy_strerror(reply.code);
    EXPECT_EQ(reply.status, 200) << tunnel;
  }

  // Renewed as fast as they go, they keep it out no better.
  std::atomic<bool> done{false};
  std::thread renewing([&] {
    for (size_t next = 0; !done.load(); next = (next + 1) % kIdle) {
      idle[next] = std::make_unique<RawClient>(port);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  int served = 0;
  for (int i = 0; i < 10; ++i) {
    CurlReply reply = curl_get(target, url, i % 2 == 0);
    served += reply.code == CURLE_OK && reply.status == 200 ? 1 : 0;
  }
  done.store(true);
  renewing.join();
  EXPECT_EQ(served, 10);
}

TEST_F(BridgeTest, HeadThatDoesNotEndInTimeIsClosedWithoutAByte) {
  BridgeHandle limited(state, {.head_timeout = std::chrono::milliseconds(500)});
  start(limited);
  RawClient tunnel(port);
  tunnel.send(connect_head(origin.authority()));
  ASSERT_EQ(tunnel.read_bytes(k200.size()), k200);

  RawClient idle(port);  // sends nothing
  RawClient drip(port);  // a head that grows by a byte at a time and never ends
  drip.send("GET http://" + origin.authority() + "/ HTTP/1.1\r\n" + auth_line() + "X-Slow: ");
  std::string got;
  for (int i = 0; i < 400 && !drip.closed(); ++i) {
    drip.send("a");
    got += drip.read_to_end(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(got, "");
  EXPECT_TRUE(drip.closed()) << "a head sent a byte at a time was never closed";
  EXPECT_EQ(idle.read_to_end(), "");
  EXPECT_TRUE(idle.closed());

  // The time-out is the head's only: the tunnel opened before both still carries bytes.
  tunnel.send("GET /after HTTP/1.1\r\nHost: o\r\n\r\n");
  EXPECT_TRUE(tunnel.read_to_end().starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_EQ(origin.records().size(), 1u);
}

TEST_F(BridgeTest, EachTimeOutEndsItsOwnStepBesideALongerOther) {
  using std::chrono::seconds;
  SilentListener silent;  // a SOCKS server that never answers
  struct Case {
    const char* what;
    BridgeLimits limits;
    bool dialling;
  } cases[] = {
      {"head 1 s, dial 60 s: a connection that sends nothing is closed",
       {.head_timeout = seconds(1), .dial_timeout = seconds(60)},
       false},
      {"head 60 s, dial 1 s: the dial to a silent server gives 502",
       {.head_timeout = seconds(60), .dial_timeout = seconds(1)},
       true},
  };
  use_socks(silent.port());
  for (const Case& c : cases) {
    BridgeHandle limited(state, c.limits);
    start(limited);
    RawClient client(port);
    if (c.dialling) client.send(connect_head(origin.authority()));
    // Far inside the longer time-out: only the step's own ends it.
    EXPECT_EQ(client.read_to_end(seconds(20)), c.dialling ? k502 : "") << c.what;
    EXPECT_TRUE(client.closed()) << c.what;
  }
}

TEST_F(BridgeTest, SocksServerThatNeverAnswersGives502AfterTheDialTimeOut) {
  BridgeHandle limited(state, {.dial_timeout = std::chrono::milliseconds(300)});
  SilentListener silent;
  start(limited);
  for (const char* scheme : {"socks5", "socks4", "socks4a"}) {
    proxy::set_proxy_config(state, {true, scheme, "127.0.0.1", silent.port()});
    EXPECT_EQ(exchange(connect_head(origin.authority())), k502) << scheme;
    EXPECT_EQ(exchange(get_head(origin, "/")), k502) << scheme;
  }
  EXPECT_TRUE(origin.records().empty());
}

TEST_F(BridgeTest, ClientLeavingDuringTheDialClosesItsDescriptors) {
  // Only the clients' leaving can end these dials.
  BridgeHandle limited(state, {.dial_timeout = std::chrono::minutes(10)});
  SilentListener silent;
  use_socks(silent.port());
  start(limited);
  const int before = testing::open_descriptors();
  constexpr int kRetries = 6;
  std::vector<std::unique_ptr<RawClient>> players;
  for (int i = 0; i < kRetries; ++i) {
    players.push_back(std::make_unique<RawClient>(port));
    players.back()->send(i % 2 == 0 ? connect_head(origin.authority()) : get_head(origin, "/"));
  }
  // Each player's own descriptor and the bridge's two for it: its side and its dial.
  ASSERT_TRUE(testing::eventually([&] {
    return testing::open_descriptors() >= before + 3 * kRetries;
  })) << testing::open_descriptors() - before;
  players.clear();
  EXPECT_TRUE(testing::eventually([&] { return testing::open_descriptors() == before; }))
      << testing::open_descriptors() - before << " descriptors left open";
}

TEST(BridgeHandleLifetime, DestroyingTheHandleStopsTheBridge) {
  Origin origin;
  MicroSocks socks;
  ASSERT_TRUE(origin.ready() && socks.ready());
  proxy::ProxyState state;
  proxy::set_proxy_config(state, {true, "", "127.0.0.1", socks.port()});
  const int threads_before = testing::thread_count();
  std::unique_ptr<RawClient> tunnel;
  uint16_t port = 0;
  {
    BridgeHandle handle(state);
    std::optional<std::string> url = ensure_bridge(handle);
    ASSERT_TRUE(url.has_value());
    port = static_cast<uint16_t>(std::stoi(url->substr(url->rfind(':') + 1)));
    const std::string token = url->substr(9, 64);
    tunnel = std::make_unique<RawClient>(port);
    tunnel->send("CONNECT " + origin.authority() + " HTTP/1.1\r\nProxy-Authorization: Basic " +
                 base64("x:" + token) + "\r\n\r\n");
    ASSERT_EQ(tunnel->read_bytes(k200.size()), k200);
  }
  EXPECT_EQ(testing::thread_count(), threads_before);
  EXPECT_FALSE(testnet::port_accepts("127.0.0.1", port));
  EXPECT_EQ(tunnel->read_to_end(), "");
  EXPECT_TRUE(tunnel->closed());
}

// A bridge that gets no thread (the user's limit of processes reached) is not started and says
// why; the program goes on, and the next play starts one once threads are to be had.
TEST(BridgeHandleLifetime, ABridgeThatGetsNoThreadIsNotStartedAndSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the child a user of its own";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 0: as expected; 1: it started without a thread; 2: the limit could not be raised; 3: it did
  // not start afterwards.
  auto without_a_thread = [] {
    proxy::ProxyState state;
    BridgeHandle handle(state);
    if (ensure_bridge(handle)) return 1;
    if (!lumora::testing::lift_thread_limit()) return 2;
    return ensure_bridge(handle) ? 0 : 3;
  };
  EXPECT_EXIT(
      {
        int outcome = lumora::testing::run_with_thread_limit(0, without_a_thread);
        if (outcome != 0)
          std::fprintf(stderr, "%s\n", lumora::testing::thread_limit_outcome(outcome).c_str());
        std::fflush(stderr);
        std::_Exit(outcome);
      },
      ::testing::ExitedWithCode(0),
      "proxy bridge: no thread for it: Resource temporarily unavailable");
}

}  // namespace
}  // namespace lumora::bridge
