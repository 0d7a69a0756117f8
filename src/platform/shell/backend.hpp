// What the shell needs of the back end: set-up, the command dispatcher, the event sink, the
// image scheme handler and the proxy in use. backend_*.cpp binds it to the application core.
#pragma once

#include <memory>
#include <string>

#include "app/command_call.hpp"
#include "app/main_thread.hpp"
#include "app/video_surface.hpp"
#include "app/window_events.hpp"
#include "common/result.hpp"
#include "diag/log.hpp"
#include "img/scheme_request.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::platform {

class Backend {
 public:
  virtual ~Backend() = default;
  // The data folder ($XDG_DATA_HOME or ~/.local/share, joined with the identifier). Any thread.
  virtual Result<std::string> data_folder() = 0;
  // app_setup in data_folder; an error is fatal (exit code 101). Main thread, before any command.
  // windows and video_surface outlive the state (shutdown destroys it).
  virtual Status setup(const std::string& data_folder, std::shared_ptr<app::MainThread> main_thread,
                       std::shared_ptr<app::EventSink> events, app::WindowRegistry& windows,
                       std::shared_ptr<app::VideoSurface> video_surface) = 0;
  // dispatch_command: settles call.resolver once, now or later from any thread. Main thread.
  virtual void dispatch(app::CommandCall call) = 0;
  // The handler of the "img" scheme. Main thread.
  virtual img::SchemeHandler image_handler() = 0;
  // The proxy in use, which the shell's own requests (the update plugin's) follow too; null
  // before set-up. It lives as long as the back end. Main thread.
  virtual const proxy::ProxyState* proxy_state() = 0;
  // The log set-up opened, which the shell's own work (the update plugin's) writes to too. It
  // outlives the back end. Any thread.
  virtual diag::Logger& log() = 0;
  // A window is about to be destroyed, by any path. Main thread.
  virtual void window_closing(const std::string& label) = 0;
  // The last window went: the player and the bridge stop, then the state goes. Commands that
  // come later are refused. Main thread.
  virtual void shutdown() = 0;
};

// The back end of this build, whose HTTP clients and player follow desktop_proxy, what start-up
// took out of the environment (proxy::take_desktop_proxy_from_environment). Main thread.
std::unique_ptr<Backend> make_backend(proxy::DesktopProxy desktop_proxy);

}  // namespace lumora::platform
