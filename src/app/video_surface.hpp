// VideoSurface: the native video child window the player draws into, as main-thread operations
// on it. The shell implements it on X11; tests and the headless driver use fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/window_events.hpp"
#include "common/result.hpp"

namespace lumora::app {

// A placement of the video window in physical pixels of its parent's client area; width and
// height at least 1.
struct VideoRect {
  NativeHandle video = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 1;
  std::int32_t height = 1;

  bool operator==(const VideoRect&) const = default;
};

// Every member runs on the main thread. Failures of the operations other than create are read
// and dropped: the video is best effort, the page goes on.
class VideoSurface {
 public:
  virtual ~VideoSurface() = default;
  // A new video window: a hidden 2x2 black child of parent at (-10000, 0). Its handle, or the
  // error text of the window system ("<message> (os error <code>)").
  virtual Result<NativeHandle> create(NativeHandle parent) = 0;
  // Moves video into parent when one is given, then hides it.
  virtual void hide(NativeHandle video, std::optional<NativeHandle> parent) = 0;
  // Moves video into parent at (-10000, 0), 2x2; its visibility stays as it was.
  virtual void park(NativeHandle video, NativeHandle parent) = 0;
  // Moves video into parent, shows it and fills (0, 0, width, height).
  virtual void reparent_fill(NativeHandle video, NativeHandle parent, std::int32_t width,
                             std::int32_t height) = 0;
  // Shows the video window at rect, above its siblings, without taking the focus.
  virtual void show_at(const VideoRect& rect) = 0;
  // The video window's opacity: 255 opaque; 0 takes it off the screen.
  virtual void set_opacity(NativeHandle video, std::uint8_t alpha) = 0;
  // The window video lives in now (its last parent), 0 when unknown.
  virtual NativeHandle parent_of(NativeHandle video) = 0;
  // Called with the handle when the window system destroyed a video window anyway (its parent
  // went). Set once, before the first create.
  virtual void on_lost(std::function<void(NativeHandle video)> lost) = 0;
  // The player's video output for this display: a list libmpv tries in order.
  virtual std::string video_output() = 0;
};

}  // namespace lumora::app
