// The back end's window-event handler and the narrow window interface it works through, which
// the desktop shell implements (and tests replace with a fake).
#pragma once

#include <string_view>

#include "common/result.hpp"

namespace lumora::app {

enum class WindowEvent { kCloseRequested, kDestroyed };

// The windows by label, as the back end sees them. Main thread only.
class WindowRegistry {
 public:
  virtual ~WindowRegistry() = default;
  virtual bool exists(std::string_view label) = 0;
  // Destroys the window without a close request: its page cannot refuse. The page runs its
  // beforeunload handlers first, within a bounded wait.
  virtual Status destroy_window(std::string_view label) = 0;
};

// Called for every event of every window. On the close request of "main" it destroys "pip"
// at once; the close of "main" itself goes on. Main thread.
void on_main_window_event(WindowRegistry& windows, std::string_view label, WindowEvent event);

}  // namespace lumora::app
