// The image runtime of the application state.
#include "img/image_scheme.hpp"

#include <asio/post.hpp>

namespace lumora::img {

ImageRuntime image_runtime(app::AppState& state) {
  ImageRuntime runtime;
  app::Runtime* rt = &state.runtime;
  runtime.tasks = [rt](std::function<void()> job) { asio::post(rt->tasks(), std::move(job)); };
  runtime.blocking = [rt](std::function<void()> job) {
    asio::post(rt->blocking(), std::move(job));
  };
  runtime.proxy = &state.proxy;
  runtime.cache_dir = state.image_cache_dir;
  return runtime;
}

void serve_img_request(app::AppState& state, std::string_view request_uri, ImgResponder responder) {
  img_protocol_handler(request_uri, image_runtime(state), std::move(responder));
}

SchemeHandler img_scheme_handler(app::AppState& state) {
  return [&state](const std::string& uri, std::shared_ptr<SchemeResponder> responder) {
    serve_img_request(state, uri,
                      [responder](ImgReply reply) { responder->respond(std::move(reply)); });
  };
}

}  // namespace lumora::img
