// PlaybackState: what playback holds for the process, and all that the player's code reaches of
// the application state: the player slot, the video window with its flags, the windows and the
// main thread it lives on, the events its players send, and the loopback bridge.
#pragma once

#include <atomic>
#include <memory>

#include "app/command_call.hpp"
#include "app/main_thread.hpp"
#include "app/player.hpp"
#include "app/proxy_bridge.hpp"
#include "app/video_surface.hpp"
#include "app/window_events.hpp"

namespace lumora::app {

// Not copied: its atomics and the bridge are the process's own.
struct PlaybackState {
  // The player slot; the video window's handle (0 until the first play_url makes it);
  // video_active while a play_url's player is placed; pip_mode while the video lives in "pip".
  MpvState mpv;
  std::atomic<NativeHandle> video_window{0};
  std::atomic<bool> video_active{false};
  std::atomic<bool> pip_mode{false};
  WindowRegistry* windows = nullptr;  // the shell's windows; they outlive the state
  std::shared_ptr<VideoSurface> video_surface;
  std::shared_ptr<MainThread> main_thread;  // where the video window's operations run
  std::shared_ptr<EventSink> events;        // "player-status" to every window
  // bridge_handle, installed at start; the proxy it reads outlives it.
  std::unique_ptr<ProxyBridge> bridge;
};

}  // namespace lumora::app
