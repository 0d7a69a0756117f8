// Native handles of the shell's windows, and the "pip" lookup.
#include "playback/windows.hpp"

namespace lumora::playback {

Result<app::NativeHandle> window_xid(app::PlaybackState& playback, std::string_view label) {
  if (!playback.windows) return Err("handle de ventana: no window system");
  auto native = playback.windows->native_window(label);
  if (!native) return Err("handle de ventana: " + native.error());
  if (!native->x11) return Err("ventana no X11: " + native->description);
  return native->handle;
}

bool get_pip_window(app::PlaybackState& playback) {
  return playback.windows && playback.windows->exists(kPipLabel);
}

}  // namespace lumora::playback
