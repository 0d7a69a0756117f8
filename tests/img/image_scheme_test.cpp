// The "img" requests of a real application state: answered through the scheme responder, once,
// from the cache or with 404.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "commands/recording_call.hpp"
#include "img/image_scheme.hpp"
#include "net/media_client.hpp"
#include "support/net_fixtures.hpp"

namespace lumora::img {
namespace {

using testnet::PromiseResponder;

// Answers 404 when it goes unanswered, as the shell's responder does.
class AnsweredWhenDropped final : public SchemeResponder {
 public:
  ~AnsweredWhenDropped() override {
    if (!settled()) respond(SchemeResponse{});
  }
  std::future<SchemeResponse> future() { return promise_.get_future(); }

 protected:
  void deliver(SchemeResponse response) override { promise_.set_value(std::move(response)); }

 private:
  std::promise<SchemeResponse> promise_;
};

TEST(ImgSchemeHandler, AnswersFromTheStateCacheOr404) {
  app::AppState state;
  net::register_client_resets(state.proxy);
  state.image_cache_dir =
      std::filesystem::temp_directory_path() / ("lumora-img-scheme-" + std::to_string(getpid()));
  std::filesystem::create_directories(state.image_cache_dir);
  // A proxy in use on a port nothing listens on: names are not looked up, and a miss fails.
  proxy::set_proxy_config(state.proxy, proxy::ProxyConfig{true, "http", "127.0.0.1", 9, {}, {}});
  write_cached_image(state.image_cache_dir, "http://logos.invalid/a.png", {"image/png", "PNG"});

  auto hit = std::make_shared<PromiseResponder>();
  serve_img_request(state, "img://localhost/?u=http%3A%2F%2Flogos.invalid%2Fa.png", hit);
  SchemeResponse served = hit->future().get();
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "PNG");
  EXPECT_EQ(served.headers.at(0),
            (std::pair<std::string, std::string>{"Content-Type", "image/png"}));

  for (const char* uri : {"img://localhost/?u=http%3A%2F%2Flogos.invalid%2Fmissing.png",
                          "img://localhost/?u=http%3A%2F%2F127.0.0.1%2F", "img://localhost/"}) {
    auto miss = std::make_shared<PromiseResponder>();
    serve_img_request(state, uri, miss);
    SchemeResponse failed = miss->future().get();
    EXPECT_EQ(failed.status, 404) << uri;
    EXPECT_TRUE(failed.body.empty()) << uri;
  }
  state.runtime.shutdown();
  std::filesystem::remove_all(state.image_cache_dir);
}

// Fetches still running or queued when the state goes (the main loop ended) are stopped with
// it: nothing of theirs runs afterwards, so nothing reaches the freed state (AddressSanitizer
// would report it), and each request still gets its one answer.
TEST(ImgSchemeHandler, FetchesInFlightOrQueuedAtShutdownEndWithTheState) {
  testnet::ImageServer upstream("127.0.0.1", false);
  ASSERT_TRUE(upstream.ready());
  testnet::Tinyproxy tinyproxy("127.0.0.1:" + std::to_string(upstream.port()));
  ASSERT_TRUE(tinyproxy.ready()) << "tinyproxy did not start";
  auto state = std::make_unique<app::AppState>();
  net::register_client_resets(state->proxy);
  state->image_cache_dir =
      std::filesystem::temp_directory_path() / ("lumora-img-shutdown-" + std::to_string(getpid()));
  std::filesystem::create_directories(state->image_cache_dir);
  const proxy::ProxyConfig through{true, "http", "127.0.0.1", tinyproxy.port(), {}, {}};
  proxy::set_proxy_config(state->proxy, through);

  // Twelve slow images: eight fetch threads busy, four fetches waiting for one.
  std::vector<std::future<SchemeResponse>> replies;
  for (int i = 0; i < 12; ++i) {
    auto responder = std::make_shared<AnsweredWhenDropped>();
    replies.push_back(responder->future());
    serve_img_request(
        *state,
        "img://localhost/?u=http%3A%2F%2Fimages.lumoracast.invalid%2Fslow%3Fs%3D5%26i%3D" +
            std::to_string(i),
        responder);
  }
  for (int i = 0; i < 1500 && upstream.max_inflight() < 8; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(upstream.max_inflight(), 8);
  // A proxy change empties the cached client: a fetch that started later would build the next
  // one from the proxy state.
  proxy::set_proxy_config(state->proxy, through);
  const std::filesystem::path cache = state->image_cache_dir;
  state.reset();

  for (auto& reply : replies) {
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "answered by the time the state is gone";
    EXPECT_EQ(reply.get().status, 404);
  }
  net::reset_media_client();
  std::filesystem::remove_all(cache);
}

// Image host names are looked up on threads of their own: with every lookup hanging (a DNS
// server that never answers), store commands still answer.
TEST(ImgSchemeHandler, StoreCommandsAnswerWhileImageLookupsHang) {
  testing::TestApp t;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Declared after the state, so the lookups are let go before its threads are joined.
  struct Release {
    std::promise<void>& promise;
    ~Release() { promise.set_value(); }
  } let_go{release};
  auto asked = std::make_shared<std::atomic<int>>(0);
  ImageRuntime runtime = image_runtime(t.app());
  runtime.resolve = [released,
                     asked](const std::string&) -> Result<std::vector<asio::ip::address>> {
    asked->fetch_add(1);
    released.wait();
    return Err("no answer");
  };

  std::vector<std::shared_ptr<PromiseResponder>> images;
  for (int i = 0; i < 16; ++i) {
    images.push_back(std::make_shared<PromiseResponder>());
    img_protocol_handler(
        "img://localhost/?u=http%3A%2F%2Flogo" + std::to_string(i) + ".example%2Fa.png", runtime,
        images.back());
  }
  while (asked->load() < 8) std::this_thread::yield();  // every lookup thread is held
  auto call = testing::make_call("list_playlists", Json::object());
  ASSERT_TRUE(commands::dispatch_command(t.app(), std::move(call.call)));
  auto reply = call.resolver->wait();
  ASSERT_TRUE(reply.has_value()) << "the store command waited behind the lookups";
  EXPECT_TRUE(reply->ok) << reply->json;
  EXPECT_EQ(reply->json, "[]");
}

}  // namespace
}  // namespace lumora::img
