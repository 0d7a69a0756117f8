// Native handles of the shell's windows, and the "pip" lookup.
#include "mpv/windows.hpp"

namespace lumora::mpv {

Result<app::NativeHandle> window_xid(app::AppState& app, std::string_view label) {
  if (!app.windows) return Err("handle de ventana: no window system");
  auto native = app.windows->native_window(label);
  if (!native) return Err("handle de ventana: " + native.error());
  if (!native->x11) return Err("ventana no X11: " + native->description);
  return native->handle;
}

bool get_pip_window(app::AppState& app) {
  return app.windows && app.windows->exists(kPipLabel);
}

}  // namespace lumora::mpv
