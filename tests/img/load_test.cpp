// Image requests from 16 clients at once through the img handler, a loopback server behind
// tinyproxy, while bursts of store commands go through the dispatcher: every request and every
// command answered exactly once, memory and descriptors back where a warm-up round left them.
// LUMORA_LOAD_IMAGES and LUMORA_LOAD_COMMANDS set the main round's size (scripts/run-load runs
// the full one); the short default keeps the suite quick.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.hpp"
#include "commands/recording_call.hpp"
#include "img/image_scheme.hpp"
#include "net/media_client.hpp"
#include "proxy/proxy_config.hpp"
#include "support/net_fixtures.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMORA_SANITIZED_HEAP 1
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#ifdef __SANITIZE_ADDRESS__
extern "C" void __sanitizer_purge_allocator();
#else
#include <malloc.h>
#endif

namespace lumora::img {
namespace {

using Clock = std::chrono::steady_clock;
using testnet::PromiseResponder;

constexpr int kClients = 16;
constexpr int kImageBytes = 1500;

long env_count(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::max(1L, std::atol(text)) : fallback;
}

// Freed blocks the allocator keeps (the sanitizer's quarantine, malloc's free lists) go back to
// the system first, so the figure is memory the program holds.
void release_free_memory() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#elif !defined(__SANITIZE_THREAD__)
  malloc_trim(0);
#endif
}

long rss_kib() {
  release_free_memory();
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The heap blocks in use, where the sanitizer's allocator can tell (else -1). Under a sanitizer
// the resident size also holds its own shadow and bookkeeping, which grow with the addresses
// used, not with what the program keeps: there the heap in use is the figure that shows a leak.
long heap_kib() {
#ifdef LUMORA_SANITIZED_HEAP
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  return -1;
#endif
}

int open_descriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds))
    if (entry->d_name[0] != '.') ++count;
  closedir(fds);
  return count - 1;  // the listing's own
}

// Its one delivery, stamped.
class TimedResolver final : public app::Resolver {
 public:
  explicit TimedResolver(Clock::time_point sent) : sent_(sent) {}
  int deliveries() const { return deliveries_.load(); }
  bool ok() const { return ok_.load(); }
  double millis() const { return millis_.load(); }
  std::future<void> done() { return done_.get_future(); }

 protected:
  void deliver(bool ok, JsonText) override {
    millis_ = std::chrono::duration<double, std::milli>(Clock::now() - sent_).count();
    ok_ = ok;
    if (deliveries_.fetch_add(1) == 0) done_.set_value();
  }

 private:
  Clock::time_point sent_;
  std::atomic<int> deliveries_{0};
  std::atomic<bool> ok_{false};
  std::atomic<double> millis_{0};
  std::promise<void> done_;
};

struct RoundFigures {
  long image_replies = 0;  // answered 200 with the image's bytes, once
  long command_replies = 0;
  std::vector<double> latencies;  // of the store commands, ms
};

class ImageLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(upstream.ready());
    ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
    auto& state = test.app();
    net::register_client_resets(state.proxy);
    state.image_cache_dir = test.folder() / "img-cache";
    std::filesystem::create_directories(state.image_cache_dir);
    proxy::set_proxy_config(
        state.proxy, proxy::ProxyConfig{true, "http", "127.0.0.1", tinyproxy.port(), {}, {}});
    test.exec(
        "INSERT INTO playlists(id, name, kind, url) VALUES (1, 'Carga', 'm3u_url', 'http://x');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO channels(playlist_id, name, url, group_title, content_type) "
        "SELECT 1, 'Canal ' || i, 'http://x/' || i, 'Grupo ' || (i % 9), 'live' FROM n;");
  }
  void TearDown() override { net::reset_media_client(); }

  // images requests from kClients threads, each waiting for its answer before the next; every
  // fifth asks again for the client's last image, which the cache holds. Meanwhile commands
  // store commands, in bursts dispatched at once and spread over the round by the images
  // answered so far.
  RoundFigures round(long images, long commands, int first_image) {
    RoundFigures figures;
    std::atomic<long> next{0}, answered{0};
    std::atomic<int> finished{0};
    // By request, each written by the one client that made it.
    std::vector<std::shared_ptr<PromiseResponder>> responders(static_cast<size_t>(images));
    std::vector<char> served(static_cast<size_t>(images), 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        long last_fetched = -1;
        for (long i = next++; i < images; i = next++) {
          long image = (i % 5 == 4 && last_fetched >= 0) ? last_fetched : first_image + i;
          if (image != last_fetched) last_fetched = image;
          auto responder = std::make_shared<PromiseResponder>();
          responders[static_cast<size_t>(i)] = responder;
          auto reply = responder->future();
          serve_img_request(test.app(),
                            "img://localhost/?u=" +
                                proxy::percent_encode_userinfo(
                                    "http://images.lumoracast.invalid/img?size=" +
                                    std::to_string(kImageBytes) + "&n=" + std::to_string(image)),
                            responder);
          if (reply.wait_for(std::chrono::seconds(60)) != std::future_status::ready) break;
          SchemeResponse got = reply.get();
          served[static_cast<size_t>(i)] =
              got.status == 200 && got.body.size() == size_t{kImageBytes};
          ++answered;
        }
        ++finished;
      });
    }
    const long burst = std::max(10L, commands / 20);
    const long bursts = (commands + burst - 1) / burst;
    const char* kCommands[] = {"list_playlists", "content_counts", "list_categories",
                               "list_channels", "clear_history"};
    std::vector<std::shared_ptr<TimedResolver>> sent;
    long done = 0;
    for (long b = 0; b < bursts; ++b) {
      while (answered.load() < b * images / bursts && finished.load() < kClients)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::vector<std::future<void>> waits;
      for (long k = 0; k < burst && done < commands; ++k, ++done) {
        std::string name = kCommands[done % 5];
        Json args = Json::object();
        if (name == "list_categories") args = {{"contentType", "live"}};
        if (name == "list_channels")
          args = {{"contentType", "live"}, {"search", "canal 1" + std::to_string(done % 100)}};
        auto resolver = std::make_shared<TimedResolver>(Clock::now());
        waits.push_back(resolver->done());
        auto call = testing::make_call(name, args);
        call.call.resolver = resolver;
        EXPECT_TRUE(commands::dispatch_command(test.app(), std::move(call.call))) << name;
        sent.push_back(std::move(resolver));
      }
      for (auto& wait : waits) wait.wait_for(std::chrono::seconds(60));
    }
    for (auto& client : clients) client.join();
    // Counted once every client is done, so a second answer to any request would show.
    for (size_t i = 0; i < responders.size(); ++i)
      if (served[i] && responders[i]->deliveries() == 1) ++figures.image_replies;
    for (const auto& resolver : sent) {
      if (resolver->deliveries() == 1 && resolver->ok()) ++figures.command_replies;
      figures.latencies.push_back(resolver->millis());
    }
    return figures;
  }

  testnet::ImageServer upstream{"127.0.0.1", false};
  testnet::Tinyproxy tinyproxy{"127.0.0.1:" + std::to_string(upstream.port())};
  testing::TestApp test;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

TEST_F(ImageLoad, EveryReplyOnceWithMemoryAndDescriptorsSteady) {
  const long images = env_count("LUMORA_LOAD_IMAGES", 600);
  const long commands = env_count("LUMORA_LOAD_COMMANDS", 100);
  const long warm_images = std::max(200L, images / 5);
  const long warm_commands = std::max(20L, commands / 5);

  RoundFigures warm = round(warm_images, warm_commands, 0);
  ASSERT_EQ(warm.image_replies, warm_images);
  ASSERT_EQ(warm.command_replies, warm_commands);
  const long rss_warm = rss_kib();
  const long heap_warm = heap_kib();
  const int fds_warm = open_descriptors();

  const auto started = Clock::now();
  RoundFigures run = round(images, commands, static_cast<int>(warm_images));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const long rss_after = rss_kib();
  const long heap_after = heap_kib();
  const int fds_after = open_descriptors();

  std::string heap;
  if (heap_warm >= 0)
    heap = " heap kib warm " + std::to_string(heap_warm) + " after " + std::to_string(heap_after);
  std::printf(
      "load images %ld clients %d replies %ld store commands %ld replies %ld latency ms p50 %.1f "
      "p95 %.1f max %.1f seconds %.1f rss kib warm %ld after %ld%s descriptors warm %d after %d\n",
      images, kClients, run.image_replies, commands, run.command_replies,
      percentile(run.latencies, 0.5), percentile(run.latencies, 0.95),
      percentile(run.latencies, 1.0), seconds, rss_warm, rss_after, heap.c_str(), fds_warm,
      fds_after);
  EXPECT_EQ(run.image_replies, images);
  EXPECT_EQ(run.command_replies, commands);
  // Within 10 % of the warm-up's: growth is what a leak shows.
#ifdef LUMORA_SANITIZED_HEAP
  EXPECT_LE(heap_after, heap_warm + heap_warm / 10);
#else
  EXPECT_LE(rss_after, rss_warm + rss_warm / 10);
#endif
  // The client's connection cache may keep one idle connection per fetch thread, and a busier
  // round fills more of it than the warm-up did; a leak grows with the requests, far past that.
  EXPECT_LE(fds_after, fds_warm + app::kFetchThreads);
}

}  // namespace
}  // namespace lumora::img
