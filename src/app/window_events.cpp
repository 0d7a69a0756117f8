// Closing "main" takes "pip" with it; nothing else is handled here.
#include "app/window_events.hpp"

namespace lumora::app {

void on_main_window_event(WindowRegistry& windows, std::string_view label, WindowEvent event) {
  if (label != "main" || event != WindowEvent::kCloseRequested) return;
  if (!windows.exists("pip")) return;
  // A failed destroy leaves "pip" open; nothing is reported.
  (void)windows.destroy_window("pip");
}

}  // namespace lumora::app
