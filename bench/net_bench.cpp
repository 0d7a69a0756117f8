// Image scheme figures: requests served from the disk cache (median latency of one client,
// requests per second with 8 concurrent clients) and a cold fetch of 1,000 small images through
// the guard and tinyproxy from a loopback server.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "img/image_proxy.hpp"
#include "net/media_client.hpp"
#include "support/net_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lumora;
using Clock = std::chrono::steady_clock;

constexpr int kCacheHitsOneClient = 2'000;
constexpr int kCacheHitsPerClient = 2'000;
constexpr int kConcurrentClients = 8;
constexpr int kColdImages = 1'000;

img::ImgReply request(const img::ImageRuntime& runtime, const std::string& uri) {
  auto responder = std::make_shared<testnet::PromiseResponder>();
  auto future = responder->future();
  img::img_protocol_handler(uri, runtime, responder);
  return future.get();
}

std::string img_uri(const std::string& u) {
  std::string out = "img://localhost/?u=";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : u) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

int main() {
  proxy::ProxyState proxy_state;
  net::register_client_resets(proxy_state);
  app::Runtime threads;
  img::ImageRuntime runtime{&threads, &proxy_state};
  const fs::path cache =
      fs::temp_directory_path() / ("lumora-net-bench-" + std::to_string(getpid()));
  fs::create_directories(cache);
  runtime.cache_dir = cache;

  // Cache hits. The proxy in use is a dead loopback port: a name is then not looked up, and a
  // miss could go nowhere but there.
  {
    const uint16_t dead = static_cast<uint16_t>(testnet::free_loopback_port());
    proxy::set_proxy_config(proxy_state,
                            proxy::ProxyConfig{true, "http", "127.0.0.1", dead, {}, {}});
    const std::string u = "http://images.bench.invalid/logo.png";
    img::write_cached_image(cache, u, {"image/png", std::string(8 * 1024, 'x')});
    const std::string uri = img_uri(u);
    std::vector<double> micros;
    for (int i = 0; i < kCacheHitsOneClient; ++i) {
      auto start = Clock::now();
      if (request(runtime, uri).status != 200) {
        std::fprintf(stderr, "net_bench: cache hit failed\n");
        return 1;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    std::printf("bench img.cache_hit.median %.1f us\n", micros[micros.size() / 2]);

    std::atomic<int> failures{0};
    auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kConcurrentClients; ++c)
      clients.emplace_back([&] {
        for (int i = 0; i < kCacheHitsPerClient; ++i)
          if (request(runtime, uri).status != 200) ++failures;
      });
    for (auto& client : clients) client.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("bench img.cache_hit.8_clients %.0f req/s\n",
                kConcurrentClients * kCacheHitsPerClient / seconds);
    if (failures) std::fprintf(stderr, "net_bench: %d cache hits failed\n", failures.load());
  }

  // Cold fetches through tinyproxy, whose upstream is the loopback image server.
  {
    testnet::ImageServer server("127.0.0.1", false);
    testnet::Tinyproxy tinyproxy("127.0.0.1:" + std::to_string(server.port()));
    if (!server.ready() || !tinyproxy.ready()) {
      std::printf("bench img.cold_1000_via_tinyproxy skipped (no tinyproxy or python3)\n");
    } else {
      proxy::set_proxy_config(
          proxy_state, proxy::ProxyConfig{true, "http", "127.0.0.1", tinyproxy.port(), {}, {}});
      std::vector<std::shared_ptr<testnet::PromiseResponder>> done;
      std::vector<std::future<img::ImgReply>> replies;
      auto start = Clock::now();
      for (int i = 0; i < kColdImages; ++i) {
        std::string u = "http://images.bench.invalid/img?size=2048&i=" + std::to_string(i);
        done.push_back(std::make_shared<testnet::PromiseResponder>());
        replies.push_back(done.back()->future());
        img::img_protocol_handler(img_uri(u), runtime, done.back());
      }
      int ok = 0;
      for (auto& reply : replies) ok += reply.get().status == 200;
      double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("bench img.cold_1000_via_tinyproxy %.2f s\n", seconds);
      if (ok != kColdImages) std::fprintf(stderr, "net_bench: %d of %d fetched\n", ok, kColdImages);
    }
  }
  fs::remove_all(cache);
  return 0;
}
