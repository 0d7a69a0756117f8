// The "img" requests of a real application state: answered through the scheme responder, once,
// from the cache or with 404.
#include <gtest/gtest.h>

#include <future>

#include "img/image_scheme.hpp"
#include "net/media_client.hpp"
#include "support/net_fixtures.hpp"

namespace lumora::img {
namespace {

using testnet::PromiseResponder;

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

}  // namespace
}  // namespace lumora::img
