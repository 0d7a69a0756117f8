// What the back end reads of a window: its X11 window, its client area and its scale.
#include "platform/shell/shell_state.hpp"

// After our own headers: Xlib defines Status as a macro.
#include <gdk/gdkx.h>

namespace lumora::platform {

Result<app::NativeWindow> Shell::native_window(std::string_view label) {
  ShellWindow* window = find(label);
  if (!window) return Err("window " + std::string(label) + " not found");
  GdkWindow* gdk = gtk_widget_get_window(window->window);
  if (!gdk) return Err("window " + std::string(label) + " is not realized");
  app::NativeWindow native;
  if (!GDK_IS_X11_WINDOW(gdk)) {
    native.description = G_OBJECT_TYPE_NAME(gdk);
    return native;
  }
  native.x11 = true;
  native.handle = gdk_x11_window_get_xid(gdk);
  return native;
}

// The web view fills the window: its allocation is the client area.
Result<app::InnerSize> Shell::inner_size(std::string_view label) {
  ShellWindow* window = find(label);
  if (!window) return Err("window " + std::string(label) + " not found");
  GtkWidget* view = GTK_WIDGET(window->view);
  int scale = gtk_widget_get_scale_factor(window->window);
  return app::InnerSize{gtk_widget_get_allocated_width(view) * scale,
                        gtk_widget_get_allocated_height(view) * scale};
}

Result<double> Shell::scale_factor(std::string_view label) {
  ShellWindow* window = find(label);
  if (!window) return Err("window " + std::string(label) + " not found");
  return static_cast<double>(gtk_widget_get_scale_factor(window->window));
}

}  // namespace lumora::platform
