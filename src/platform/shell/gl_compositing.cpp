/*
 * Decides whether GL runs in hardware by asking the X server for extensions, where any one of
 * three is enough; the rule takes the query as a callback, so it needs no display itself.
 */
#include "platform/shell/gl_compositing.hpp"

#include <array>
#include <string>

// After our own headers: Xlib defines Status as a macro.
#include <gdk/gdkx.h>

namespace lumora::platform {

bool gl_in_hardware(const std::function<bool(std::string_view)>& has_extension) {
  constexpr std::array<std::string_view, 3> kDirectRendering = {"DRI3", "DRI2", "NV-GLX"};
  for (std::string_view name : kDirectRendering)
    if (has_extension(name)) return true;
  return false;
}

bool gl_in_hardware_on_display() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return false;
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  return gl_in_hardware([display](std::string_view name) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    // XQueryExtension needs a null-terminated name, which a string_view does not promise, hence
    // the copy.
    return XQueryExtension(display, std::string(name).c_str(), &opcode, &event, &error) != 0;
  });
}

}  // namespace lumora::platform
