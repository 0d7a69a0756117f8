// Whether WebKit composites its pages with GL on this display. GL runs in hardware only where
// the X server hands the GPU to its clients (DRI2, DRI3, or NVIDIA's own GLX); elsewhere (Xvfb,
// a VNC server, a remote display) Mesa draws it in software, where each page update waits
// 25 to 40 ms for its frame and the page's painting takes cores from the player. There WebKit
// paints without GL.
#pragma once

#include <functional>
#include <string_view>

namespace lumora::platform {

// The rule, given whether the X server has an extension of that name.
bool gl_in_hardware(const std::function<bool(std::string_view)>& has_extension);

// The rule on the extensions of GDK's default display; false on a display that is not X11's.
// Main thread, after GTK is initialised.
bool gl_in_hardware_on_display();

}  // namespace lumora::platform
