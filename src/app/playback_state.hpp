// PlaybackState: what playback holds for the process, and all that the player's code reaches of
// the application state: the player slot, the video window with its flags, the windows and the
// main thread it lives on, the events its players send, and the loopback bridge.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "app/command_call.hpp"
#include "app/main_thread.hpp"
#include "app/player.hpp"
#include "app/proxy_bridge.hpp"
#include "app/video_surface.hpp"
#include "app/window_events.hpp"

namespace lumora::app {

// A rectangle as a page sends it to place the video: CSS pixels, with the page's inner height,
// and the native window of the page that sent it.
struct PagePlacement {
  NativeHandle window = 0;
  double x = 0, y = 0, w = 0, h = 0, vh = 0;
};

// Not copied: its atomics and the bridge are the process's own.
struct PlaybackState {
  // The player slot; the video window's handle (0 until the first play_url makes it);
  // video_active while a play_url's player is placed; pip_mode while the video lives in "pip".
  MpvState mpv;
  std::atomic<NativeHandle> video_window{0};
  std::atomic<bool> video_active{false};
  std::atomic<bool> pip_mode{false};
  // The last placement the page of "pip" sent, kept even while the video is elsewhere: set_pip
  // puts the video there when it moves it in. Main thread.
  std::optional<PagePlacement> pip_placement;
  WindowRegistry* windows = nullptr;  // the shell's windows; they outlive the state
  std::shared_ptr<VideoSurface> video_surface;
  std::shared_ptr<MainThread> main_thread;  // where the video window's operations run
  std::shared_ptr<EventSink> events;        // "player-status" to every window
  // bridge_handle, installed at start; the proxy it reads outlives it.
  std::unique_ptr<ProxyBridge> bridge;
};

}  // namespace lumora::app
