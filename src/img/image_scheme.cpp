// The image runtime of the application state.
#include "img/image_scheme.hpp"

namespace lumora::img {

ImageRuntime image_runtime(app::AppState& state) {
  ImageRuntime runtime;
  runtime.runtime = &state.runtime;
  runtime.proxy = &state.proxy;
  runtime.cache_dir = state.image_cache_dir;
  return runtime;
}

void serve_img_request(app::AppState& state, std::string_view request_uri,
                       std::shared_ptr<SchemeResponder> responder) {
  img_protocol_handler(request_uri, image_runtime(state), std::move(responder));
}

}  // namespace lumora::img
