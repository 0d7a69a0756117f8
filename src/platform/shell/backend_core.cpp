// The back end of the program: the application core's set-up, dispatcher and image scheme.
#include "app/setup.hpp"
#include "commands/dispatcher.hpp"
#include "img/image_scheme.hpp"
#include "platform/data_folder.hpp"
#include "platform/shell/backend.hpp"
#include "platform/vault/secret_service_vault.hpp"

namespace lumora::platform {
namespace {

// Calls that need the application state test state_ first. It is null until setup succeeds and
// again after shutdown, so calls at either end get a fallback answer instead of dereferencing
// null.
class CoreBackend final : public Backend {
 public:
  explicit CoreBackend(proxy::DesktopProxy desktop_proxy)
      : desktop_proxy_(std::move(desktop_proxy)) {}

  Result<std::string> data_folder() override {
    auto folder = resolve_data_folder();
    if (!folder) return Err(folder.error());
    return folder->string();
  }

  Status setup(const std::string& data_folder, std::shared_ptr<app::MainThread> main_thread,
               std::shared_ptr<app::EventSink> events, app::WindowRegistry& windows,
               std::shared_ptr<app::VideoSurface> video_surface) override {
    app::SetupEnv env;
    env.windows = &windows;
    env.video_surface = std::move(video_surface);
    env.data_folder = data_folder;
    env.vault_backend = make_system_vault();
    env.main_thread = std::move(main_thread);
    env.events = std::move(events);
    // Copied rather than moved, so desktop_proxy_ keeps its value after set-up.
    env.desktop_proxy = desktop_proxy_;
    auto state = app::app_setup(std::move(env));
    // On failure state_ is left unset, so later commands are still refused and images still get
    // the empty response.
    if (!state) return Err(state.error());
    state_ = std::move(*state);
    // Runs once state_ owns the state. Moving the unique_ptr does not move the AppState it points
    // to, so references taken here stay good until shutdown.
    commands::install_playback(*state_);
    return Ok();
  }

  void dispatch(app::CommandCall call) override {
    if (!state_) {
      // The call must be settled even without a state, so it is answered as an unknown command.
      commands::reject_unknown_command(call);
      return;
    }
    commands::dispatch_command(*state_, std::move(call));
  }

  // The scheme is registered before set-up; requests before it (there are none) get 404.
  img::SchemeHandler image_handler() override {
    // The handler captures this, so it must not be called after the back end is destroyed. It
    // reads state_ on each request, so a handler taken before setup begins to serve images once
    // setup has succeeded.
    return [this](const std::string& uri, std::shared_ptr<img::SchemeResponder> responder) {
      if (!state_) {
        responder->respond(img::SchemeResponse{});
        return;
      }
      img::serve_img_request(*state_, uri, std::move(responder));
    };
  }

  const proxy::ProxyState* proxy_state() override { return state_ ? &state_->proxy : nullptr; }

  // The reference follows the state: the process log serves before setup and after shutdown.
  diag::Logger& log() override { return state_ ? *state_->log : diag::process_log(); }

  void window_closing(const std::string& label) override {
    if (state_) commands::before_window_destroyed(*state_, label);
  }

  void shutdown() override {
    if (!state_) return;
    // Playback stops while the state still exists, because it is handed that state; only then is
    // the state destroyed. A second shutdown returns at the check above.
    commands::shutdown_playback(*state_);
    state_.reset();
  }

 private:
  proxy::DesktopProxy desktop_proxy_;
  std::unique_ptr<app::AppState> state_;  // destroyed on the main thread, with the backend
};

}  // namespace

std::unique_ptr<Backend> make_backend(proxy::DesktopProxy desktop_proxy) {
  return std::make_unique<CoreBackend>(std::move(desktop_proxy));
}

}  // namespace lumora::platform
