// The img scheme end to end: hostile image URLs end in 404 without a single request to the
// loopback server that counts its hits; real fetches reach a test host in a network namespace
// (198.18.0.0/15, public to the guard) directly, or a loopback server through tinyproxy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <future>

#include "img/image_proxy.hpp"
#include "net/http_client.hpp"
#include "net/media_client.hpp"
#include "support/net_fixtures.hpp"

namespace lumora::img {
namespace {

namespace fs = std::filesystem;
using testnet::ImageServer;

std::string encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class ImageProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
    net::reset_media_client();
    cache = fs::temp_directory_path() /
            ("lumora-img-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(cache);
    fs::create_directories(cache);
    runtime.cache_dir = cache;
    ASSERT_TRUE(forbidden.ready());
  }
  void TearDown() override {
    net::set_media_redirect_resolver({});
    net::reset_media_client();
    fs::remove_all(cache);
  }

  ImgReply request(const std::string& u) {
    return request_uri("img://localhost/?u=" + encode_component(u));
  }
  ImgReply request_uri(const std::string& uri) {
    auto responder = std::make_shared<testnet::PromiseResponder>();
    auto future = responder->future();
    img_protocol_handler(uri, runtime, responder);
    ImgReply reply = future.get();
    EXPECT_EQ(responder->deliveries(), 1);
    return reply;
  }
  void expect_404(const ImgReply& reply, const std::string& what) {
    EXPECT_EQ(reply.status, 404) << what;
    EXPECT_TRUE(reply.headers.empty()) << what;
    EXPECT_TRUE(reply.body.empty()) << what;
  }
  int cache_files() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(cache)) ++count;
    return count;
  }

  void use_proxy(const std::string& scheme, uint16_t port) {
    proxy::set_proxy_config(proxy_state,
                            proxy::ProxyConfig{true, scheme, "127.0.0.1", port, {}, {}});
  }

  proxy::ProxyState proxy_state;
  fs::path cache;
  ImageServer forbidden{"127.0.0.1", true};  // counts every request that reaches it
  // After what its threads use, so they are stopped first.
  app::Runtime threads;
  ImageRuntime runtime{&threads, &proxy_state};
};

// Every hostile form of a loopback target; the forbidden server listens there on port P.
std::vector<std::string> hostile_urls(int port, bool with_names) {
  const std::string p = std::to_string(port);
  std::vector<std::string> urls = {
      "http://127.0.0.1:" + p + "/img",
      "http://127.0.0.2:" + p + "/img",
      "http://2130706433:" + p + "/img",
      "http://0x7f.1:" + p + "/img",
      "http://0x7f.1.:" + p + "/img",
      "http://0x7f000001:" + p + "/img",
      "http://127.1:" + p + "/img",
      "http://0177.0.0.1:" + p + "/img",
      "http://127.0.0.1.:" + p + "/img",
      "http://127.0.0.1..:" + p + "/img",
      "http://%31%32%37.0.0.1:" + p + "/img",
      "http://0:" + p + "/img",
      "http://0.0.0.0:" + p + "/img",
      "http://[::1]:" + p + "/img",
      "http://[0:0:0:0:0:0:0:1]:" + p + "/img",
      "http://[::ffff:127.0.0.1]:" + p + "/img",
      "http://[::ffff:7f00:1]:" + p + "/img",
      "http://[::]:" + p + "/img",
      "http://alice:secret@127.0.0.1:" + p + "/img",
      "https://127.0.0.1:" + p + "/img",
      "http://localhost:" + p + "/img",
      "http://LOCALHOST.:" + p + "/img",
      "http://localhost..:" + p + "/img",
      "http://ip6-localhost:" + p + "/img",
      "http://img.localhost:" + p + "/img",
      "ftp://127.0.0.1:" + p + "/img",
      "file:///etc/hostname",
      "data:image/png;base64,iVBORw0KGgo=",
      "gopher://127.0.0.1:" + p + "/",
      "//127.0.0.1:" + p + "/img",
      "127.0.0.1:" + p + "/img",
  };
  if (with_names) {
    // Names this machine's hosts file sends to 127.0.0.1: vetted by their addresses.
    urls.push_back("http://vm:" + p + "/img");
    urls.push_back("http://runsc:" + p + "/img");
  }
  return urls;
}

TEST_F(ImageProxyTest, HostileUrlsEndIn404WithoutARequest) {
  for (const auto& u : hostile_urls(forbidden.port(), true)) expect_404(request(u), u);
  EXPECT_EQ(forbidden.hits(), 0);
  EXPECT_EQ(cache_files(), 0);
}

TEST_F(ImageProxyTest, HostileAddressesStayRefusedWithAProxyInUse) {
  testnet::Tinyproxy tinyproxy;
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  net::register_client_resets(proxy_state);
  use_proxy("http", tinyproxy.port());
  for (const auto& u : hostile_urls(forbidden.port(), false)) expect_404(request(u), u);
  EXPECT_EQ(forbidden.hits(), 0);
}

TEST_F(ImageProxyTest, QueryRules) {
  const std::string good = "http://127.0.0.1:" + std::to_string(forbidden.port()) + "/img";
  for (const std::string& uri : std::vector<std::string>{
           "img://localhost/", "img://localhost/?x=1&U=" + encode_component(good),
           "img://localhost/?u=&u=" + encode_component(good), "img://localhost/?u"})
    expect_404(request_uri(uri), uri);
  EXPECT_EQ(forbidden.hits(), 0);
}

// A test host in its own network namespace, at an address the guard counts as public.
class ImageProxyDirect : public ImageProxyTest {
 protected:
  void SetUp() override {
    ImageProxyTest::SetUp();
    if (!netns.ready()) GTEST_SKIP() << "network namespaces unavailable (needs root and iproute2)";
    remote = std::make_unique<ImageServer>(netns.ip(), false, netns.exec_prefix());
    ASSERT_TRUE(remote->ready()) << "no server in the namespace";
  }
  std::string remote_url(const std::string& path) { return remote->base() + path; }

  testnet::NetnsHost netns;
  std::unique_ptr<ImageServer> remote;
};

TEST_F(ImageProxyDirect, FetchesStoresAndServesFromTheCache) {
  const std::string u = remote_url("/img?size=1000&type=image/png");
  ImgReply first = request(u);
  ASSERT_EQ(first.status, 200);
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "image/png"},
      {"Access-Control-Allow-Origin", "*"},
      {"Cache-Control", "max-age=86400"}};
  EXPECT_EQ(first.headers, headers);
  EXPECT_EQ(first.body.size(), 1000u);
  EXPECT_EQ(remote->hits(), 1);
  ASSERT_EQ(cache_files(), 1);

  ImgReply cached = request(u);
  EXPECT_EQ(cached.status, 200);
  EXPECT_EQ(cached.headers, headers);
  EXPECT_EQ(cached.body, first.body);
  EXPECT_EQ(remote->hits(), 1) << "a fresh entry is served without a request";

  // A day-old entry is fetched again and replaced.
  const fs::path file = cache / image_cache_name(u);
  utimbuf old{};
  old.actime = old.modtime = time(nullptr) - 86'400;
  ASSERT_EQ(utime(file.c_str(), &old), 0);
  EXPECT_EQ(request(u).status, 200);
  EXPECT_EQ(remote->hits(), 2);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_GT(info.st_mtime, old.modtime);

  // Same server, host spelt in another case: another cache entry.
  std::string upper = u;
  EXPECT_EQ(request(upper.replace(0, 4, "HTTP")).status, 200);
  EXPECT_EQ(remote->hits(), 3);
  EXPECT_EQ(cache_files(), 2);
}

TEST_F(ImageProxyDirect, ASecondImageFromTheSameHostReusesTheConnection) {
  const int before = remote->connections();
  ASSERT_EQ(request(remote_url("/img?size=10&n=1")).status, 200);
  ASSERT_EQ(request(remote_url("/img?size=10&n=2")).status, 200);
  // One connection for both images, one more for the count itself.
  EXPECT_EQ(remote->connections() - before, 2);
}

TEST_F(ImageProxyDirect, RepliesOutsideTwoHundredAreFailuresAndNeverStored) {
  expect_404(request(remote_url("/status?code=404")), "404");
  expect_404(request(remote_url("/status?code=500")), "500");
  expect_404(request(remote_url("/status?code=304")), "304");
  // An error page that calls itself an image is still no image: not stored, so not served later.
  const std::string typed = remote_url("/status?code=404&type=image/png");
  expect_404(request(typed), "404 typed as an image");
  expect_404(request(typed), "404 typed as an image, asked again");
  EXPECT_EQ(cache_files(), 0);
  ImgReply html = request(remote_url("/status?code=200"));
  EXPECT_EQ(html.status, 200);
  EXPECT_EQ(html.headers.at(0).second, "text/html");
  EXPECT_EQ(cache_files(), 0) << "not an image type";
  ImgReply untyped = request(remote_url("/img?size=3&type=none"));
  EXPECT_EQ(untyped.status, 200);
  EXPECT_EQ(untyped.headers.at(0).second, "image/jpeg");
  EXPECT_EQ(cache_files(), 1);
  auto stored = read_cached_image(cache, remote_url("/img?size=3&type=none"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->content_type, "image/jpeg");
}

// A type that no header may carry (control bytes, bytes beyond ASCII) never reaches the reply or
// the cache: the image counts as untyped, as with no Content-Type at all.
TEST_F(ImageProxyDirect, ContentTypesNoHeaderMayCarryAreNotPassedOn) {
  struct Row {
    const char* type;  // query-encoded
    const char* served;
  };
  const Row rows[] = {
      {"image%2Fpng%01", "image/jpeg"},
      {"image%2Fpng%1Fx", "image/jpeg"},
      {"image%2Fp%7Fng", "image/jpeg"},
      {"image%2Fpng%E9", "image/jpeg"},
      {"image%2Fpng%3B%20name%3D%C3%A9", "image/jpeg"},
      {"image%2Fpng%3B%09q%3D1", "image/png;\tq=1"},
  };
  for (const auto& row : rows) {
    const std::string u = remote_url(std::string("/img?size=4&type=") + row.type);
    ImgReply reply = request(u);
    ASSERT_EQ(reply.status, 200) << row.type;
    EXPECT_EQ(reply.headers.at(0).second, row.served) << row.type;
    auto stored = read_cached_image(cache, u);
    ASSERT_TRUE(stored) << row.type;
    EXPECT_EQ(stored->content_type, row.served) << row.type;
  }
}

TEST_F(ImageProxyDirect, SizeLimits) {
  ImgReply at_limit = request(remote_url("/img?size=20971520"));
  EXPECT_EQ(at_limit.status, 200);
  EXPECT_EQ(at_limit.body.size(), 20'971'520u);
  EXPECT_EQ(cache_files(), 0) << "served, not stored";
  ImgReply streamed = request(remote_url("/img?size=20971520&nolength=1"));
  EXPECT_EQ(streamed.status, 200);
  ImgReply below = request(remote_url("/img?size=20971519"));
  EXPECT_EQ(below.status, 200);
  EXPECT_EQ(cache_files(), 1);
  for (const char* path :
       {"/img?size=20971521", "/img?size=20971521&nolength=1", "/img?size=10&declared=20971521"})
    expect_404(request(remote_url(path)), path);
  EXPECT_EQ(cache_files(), 1);
}

TEST_F(ImageProxyDirect, RedirectsAreVettedHopByHop) {
  EXPECT_EQ(request(remote_url("/chain?n=3")).status, 200);
  expect_404(request(remote_url("/chain?n=4")), "fourth redirect");

  net::set_media_redirect_resolver(
      [](const std::string& host) -> Result<std::vector<asio::ip::address>> {
        if (host == "rebind.example") return std::vector{asio::ip::make_address("127.0.0.1")};
        return Err("unknown");
      });
  net::reset_media_client();
  const std::string p = std::to_string(forbidden.port());
  for (const std::string& target : std::vector<std::string>{
           "http://127.0.0.1:" + p + "/img", "http://[::1]:" + p + "/img",
           "http://2130706433:" + p + "/img", "http://0x7f.1.:" + p + "/img",
           "http://localhost:" + p + "/img", "http://rebind.example:" + p + "/img",
           "ftp://127.0.0.1:" + p + "/img", "data:image/png;base64,iVBORw0KGgo="}) {
    expect_404(request(remote_url("/redirect?to=" + encode_component(target))), target);
  }
  EXPECT_EQ(forbidden.hits(), 0);
  EXPECT_EQ(cache_files(), 1);  // the three-redirect chain
}

TEST_F(ImageProxyDirect, BrokenAndSlowRepliesEndIn404) {
  expect_404(request(remote_url("/short")), "body stops early");
  expect_404(request(remote_url("/slow?s=12")), "slower than 10 s");
  EXPECT_EQ(cache_files(), 0);
}

TEST_F(ImageProxyDirect, AtMostEightFetchesAtOnce) {
  std::vector<std::future<ImgReply>> replies;
  for (int i = 0; i < 20; ++i)
    replies.push_back(std::async(std::launch::async, [this, i] {
      return request(remote_url("/slow?s=0.3&i=" + std::to_string(i)));
    }));
  for (auto& reply : replies) EXPECT_EQ(reply.get().status, 200);
  EXPECT_LE(remote->max_inflight(), 8);
  EXPECT_GE(remote->max_inflight(), 2);
}

TEST_F(ImageProxyDirect, EnvironmentProxyCarriesImagesWhenNoProxyIsInUse) {
  ImageServer upstream("127.0.0.1", false);
  ASSERT_TRUE(upstream.ready());
  testnet::Tinyproxy tinyproxy("127.0.0.1:" + std::to_string(upstream.port()));
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  setenv("HTTP_PROXY", tinyproxy.url().c_str(), 1);
  net::reset_media_client();
  // The namespace host is vetted by its address; the environment's proxy (on loopback, which
  // the connect check must let through) carries the request to its upstream.
  EXPECT_EQ(request(remote_url("/img?size=5")).status, 200);
  EXPECT_EQ(upstream.hits(), 1);
  EXPECT_EQ(remote->hits(), 0);
  setenv("NO_PROXY", netns.ip().c_str(), 1);
  net::reset_media_client();  // the client reads the environment when it is built
  EXPECT_EQ(request(remote_url("/img?size=6")).status, 200);
  EXPECT_EQ(remote->hits(), 1) << "NO_PROXY sends it straight to the host";
  unsetenv("HTTP_PROXY");
  unsetenv("NO_PROXY");
}

TEST_F(ImageProxyTest, ThroughTinyproxyNamesAreFetchedWithoutALookup) {
  ImageServer upstream("127.0.0.1", false);
  ASSERT_TRUE(upstream.ready());
  testnet::Tinyproxy tinyproxy("127.0.0.1:" + std::to_string(upstream.port()));
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  net::register_client_resets(proxy_state);
  use_proxy("http", tinyproxy.port());
  // The name exists nowhere: only the proxy (here its upstream) can answer for it.
  const std::string u = "http://images.lumoracast.invalid/img?size=64&type=image/gif";
  ImgReply reply = request(u);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers.at(0).second, "image/gif");
  EXPECT_EQ(reply.body.size(), 64u);
  EXPECT_EQ(upstream.hits(), 1);
  EXPECT_EQ(request(u).status, 200);
  EXPECT_EQ(upstream.hits(), 1) << "second answer from the cache";
  EXPECT_EQ(forbidden.hits(), 0);
}

TEST_F(ImageProxyTest, ThroughTinyproxyRedirectsToNamesAreNotLookedUpHere) {
  ImageServer upstream("127.0.0.1", false);
  ASSERT_TRUE(upstream.ready());
  testnet::Tinyproxy tinyproxy("127.0.0.1:" + std::to_string(upstream.port()));
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  auto asked = std::make_shared<std::vector<std::string>>();
  net::set_media_redirect_resolver(
      [asked](const std::string& host) -> Result<std::vector<asio::ip::address>> {
        asked->push_back(host);
        return Err("Name or service not known");
      });
  net::register_client_resets(proxy_state);
  use_proxy("http", tinyproxy.port());
  // Two hops to names that exist nowhere: only the proxy (here its upstream) resolves them.
  const std::string last = "http://cdn.lumoracast.invalid/img?size=5&type=image/gif";
  const std::string middle =
      "http://mirror.lumoracast.invalid/redirect?to=" + encode_component(last);
  ImgReply reply =
      request("http://images.lumoracast.invalid/redirect?to=" + encode_component(middle));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.size(), 5u);
  EXPECT_EQ(upstream.hits(), 3);
  EXPECT_TRUE(asked->empty()) << asked->front();
  // An address is still judged on every hop, the proxy in use or not.
  const std::string p = std::to_string(forbidden.port());
  for (const std::string& target :
       {"http://127.0.0.1:" + p + "/img", "http://[::1]:" + p + "/img",
        "http://0x7f.1:" + p + "/img", "http://localhost:" + p + "/img"}) {
    const std::string hop =
        "http://mirror.lumoracast.invalid/redirect?to=" + encode_component(target);
    expect_404(request("http://images.lumoracast.invalid/redirect?to=" + encode_component(hop)),
               target);
  }
  EXPECT_TRUE(asked->empty());
}

// The target is the namespace host, which a direct request would reach.
TEST_F(ImageProxyDirect, UnusableProxyInUseFailsInsteadOfGoingDirect) {
  net::register_client_resets(proxy_state);
  use_proxy("ftp", 21);
  expect_404(request(remote_url("/img")), "unusable proxy");
  EXPECT_EQ(remote->hits(), 0);
  EXPECT_EQ(forbidden.hits(), 0);
}

}  // namespace
}  // namespace lumora::img
