// Set-up of the back end at start: data folder, log, image cache folder, iptv.db opened and
// migrated, the stored proxy applied, stored passwords moved into the vault, DbState registered.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "app/main_thread.hpp"
#include "app/video_surface.hpp"
#include "app/window_events.hpp"
#include "common/result.hpp"
#include "diag/log.hpp"
#include "proxy/proxy_state.hpp"
#include "store/vault.hpp"

namespace lumora::app {

// Exit code of the process when start-up fails.
inline constexpr int kStartupFailedExitCode = 101;

inline constexpr std::string_view kDatabaseFileName = "iptv.db";
inline constexpr std::string_view kImageCacheFolderName = "img-cache";

// What the shell (or the headless driver) hands to set-up.
struct SetupEnv {
  std::shared_ptr<MainThread> main_thread;             // required
  std::shared_ptr<EventSink> events;                   // events to every window
  std::shared_ptr<store::VaultBackend> vault_backend;  // required: the OS vault
  std::filesystem::path data_folder;  // required: resolved once by the caller, absolute
  // The log; none: the process's log (diag::process_log()).
  diag::Logger* log = nullptr;
  // The desktop's proxy settings the caller took out of the environment before any thread ran
  // (proxy::take_desktop_proxy_from_environment); none: the environment keeps its own.
  std::optional<proxy::DesktopProxy> desktop_proxy;
  // The windows by label and the video window's operations; they outlive the state.
  WindowRegistry* windows = nullptr;
  std::shared_ptr<VideoSurface> video_surface;
};

// Main thread, once, before any command is dispatched. The application state (its runtime
// running), or the text of the fatal step: the runtime's threads, the folder, image cache,
// database, pragma, version and migration steps are fatal; the log, the stored proxy and the
// password move are not. The shell then prints the text to standard error and exits with
// kStartupFailedExitCode. Destroy the state on the thread that owns it, never from a command task.
Result<std::unique_ptr<AppState>> app_setup(SetupEnv env);

}  // namespace lumora::app
