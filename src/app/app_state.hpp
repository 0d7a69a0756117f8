// The application state that set-up builds: the process-wide values every command reaches
// (the database handle, the vault, the proxy in use, the log, the paths, the imports' cancels, the
// player slot, the video flags and the bridge) and the runtime that runs the command tasks.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/command_call.hpp"
#include "app/db_state.hpp"
#include "app/import_cancels.hpp"
#include "app/main_thread.hpp"
#include "app/player.hpp"
#include "app/proxy_bridge.hpp"
#include "app/runtime.hpp"
#include "app/video_surface.hpp"
#include "app/window_events.hpp"
#include "diag/log.hpp"
#include "proxy/proxy_state.hpp"
#include "store/password_vault.hpp"

namespace lumora::app {

// A rectangle as a page sends it to place the video: CSS pixels, with the page's inner height,
// and the native window of the page that sent it.
struct PagePlacement {
  NativeHandle window = 0;
  double x = 0, y = 0, w = 0, h = 0, vh = 0;
};

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // A read still running (a search) ends first, so the runtime's pool is never held by one.
  ~AppState() {
    if (db) db->interrupt_reads();
    runtime.shutdown();
  }

  std::filesystem::path data_folder;
  std::filesystem::path log_path;         // set once by set-up
  std::filesystem::path image_cache_dir;  // set once by set-up

  std::shared_ptr<DbState> db;                  // registered as the last step of set-up
  std::shared_ptr<store::PasswordVault> vault;  // the vault with vault_fallback
  ImportCancels import_cancels;                 // the cancel of each running add and edit
  proxy::ProxyState proxy;                      // proxy_config, the proxy in use
  diag::Logger* log = &diag::process_log();     // log_path and log_file

  std::shared_ptr<MainThread> main_thread;
  std::shared_ptr<EventSink> events;

  // Playback. The player slot; the video window's handle (0 until the first play_url makes
  // it); video_active while a play_url's player is placed; pip_mode while the video lives in
  // "pip".
  MpvState mpv;
  std::atomic<NativeHandle> video_window{0};
  std::atomic<bool> video_active{false};
  std::atomic<bool> pip_mode{false};
  // The last placement the page of "pip" sent, kept even while the video is elsewhere: set_pip
  // puts the video there when it moves it in. Main thread.
  std::optional<PagePlacement> pip_placement;
  WindowRegistry* windows = nullptr;  // the shell's windows; they outlive the state
  std::shared_ptr<VideoSurface> video_surface;
  std::unique_ptr<ProxyBridge> bridge;  // bridge_handle, installed at start; before proxy goes

  // Last member: destroyed first, so no task outlives the state it reaches.
  Runtime runtime;
};

}  // namespace lumora::app
