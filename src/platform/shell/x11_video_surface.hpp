// The video child window on X11: a plain X window inside a top-level window of the shell, moved,
// shown and hidden with Xlib on GDK's own display connection, inside GDK's error traps.
#pragma once

#include <memory>

#include "app/video_surface.hpp"

namespace lumora::platform {

// The surface on GDK's default display. Main thread; GTK initialised.
std::shared_ptr<app::VideoSurface> make_x11_video_surface();

}  // namespace lumora::platform
