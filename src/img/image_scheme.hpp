// The "img" scheme as the application serves it: the image runtime built from the application
// state, for the shell's web view and the headless driver alike.
#pragma once

#include <memory>
#include <string_view>

#include "app/app_state.hpp"
#include "img/image_proxy.hpp"

namespace lumora::img {

// Any thread. The image runtime of state: its runtime, the proxy in use and image_cache_dir.
// state must outlive every request started with it.
ImageRuntime image_runtime(app::AppState& state);

// Any thread; returns at once. img_protocol_handler with the runtime of state.
void serve_img_request(app::AppState& state, std::string_view request_uri,
                       std::shared_ptr<SchemeResponder> responder);

}  // namespace lumora::img
