// The back end's window-event handler and the narrow window interface it works through, which
// the desktop shell implements (and tests replace with a fake).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace lumora::app {

enum class WindowEvent { kCloseRequested, kDestroyed };

// A native window handle: an X11 window id, 0 for none.
using NativeHandle = std::uint64_t;

// What the shell knows of a window's native handle: an X11 window, or another kind of handle
// (its description), when it has one at all.
struct NativeWindow {
  bool x11 = false;
  NativeHandle handle = 0;  // the X11 window id when x11
  std::string description;  // the handle's kind when not x11
};

// A window's inner (client) size in physical pixels.
struct InnerSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The windows by label, as the back end sees them. Main thread only.
class WindowRegistry {
 public:
  virtual ~WindowRegistry() = default;
  virtual bool exists(std::string_view label) = 0;
  // Destroys the window at once, without a close request: its page cannot refuse, and runs no
  // beforeunload handler.
  virtual Status destroy_window(std::string_view label) = 0;
  // The window's native handle, or the shell's reason why it has none (no such window, not
  // realized yet).
  virtual Result<NativeWindow> native_window(std::string_view label) = 0;
  // The window's inner size in physical pixels, or the shell's reason.
  virtual Result<InnerSize> inner_size(std::string_view label) = 0;
  // The window's scale factor (physical pixels per logical pixel), or the shell's reason.
  virtual Result<double> scale_factor(std::string_view label) = 0;
};

// Called for every event of every window. On the close request of "main" it destroys "pip"
// at once; the close of "main" itself goes on. Main thread.
void on_main_window_event(WindowRegistry& windows, std::string_view label, WindowEvent event);

}  // namespace lumora::app
