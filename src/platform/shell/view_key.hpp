// The one way the shell connects GTK signals of a window's widgets: each handler gets a ViewKey,
// which finds the window again by its view id (never a pointer to a window that may be gone)
// and is freed with the connection. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace lumora::platform {

class Shell;
struct ShellWindow;

struct ViewKey {
  Shell* shell;
  std::uint64_t view_id;

  // The window of the view, or null once it is gone.
  ShellWindow* window() const;
};

// Connects handler (its last parameter a ViewKey*) to signal of instance for the view.
void connect_view_signal(gpointer instance, const char* signal, GCallback handler, Shell& shell,
                         std::uint64_t view_id);

// Runs handler (gboolean (ViewKey*)) once after timeout_ms for the view; the source id.
guint add_view_timeout(guint timeout_ms, GSourceFunc handler, Shell& shell, std::uint64_t view_id);

}  // namespace lumora::platform
