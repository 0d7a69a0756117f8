// A window "main" (and "pip" on demand) and video windows made with plain Xlib on a connection
// of their own: the shell's window seam and video surface for tests that play into real windows.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "app/video_surface.hpp"
#include "app/window_events.hpp"

// After our own headers: Xlib defines Status as a macro.
#include <X11/Xlib.h>

namespace lumora::testplay {

// Serves as window registry and video surface over one Xlib connection, so a handle from
// native_window can be the parent given to create, park or reparent_fill. Top windows are kept in
// tops_ by label, while video windows are known only by the handle the caller holds. Window
// changes end in XSync, so the server has handled them before the method returns and a player on
// another connection finds them done. Check ready() first: without a display there is no
// connection to work on.
class X11Windows final : public app::WindowRegistry, public app::VideoSurface {
 public:
  // XOpenDisplay returns null when no server can be reached; then "main" is not made and ready()
  // is false.
  X11Windows() : display_(XOpenDisplay(nullptr)) {
    if (display_) add("main", 640, 360);
  }
  // Closing the connection makes the server destroy the windows made on it, video windows
  // included.
  ~X11Windows() override {
    if (display_) XCloseDisplay(display_);
  }
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  bool ready() const { return display_ != nullptr; }
  void add(const std::string& label, int width, int height) {
    std::lock_guard lock(mutex_);
    Window top = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                     0, 0x202020);
    XMapWindow(display_, top);
    // The window must exist on the server before its handle is stored for others to use.
    XSync(display_, False);
    tops_[label] = top;
  }

  bool exists(std::string_view label) override { return tops_.count(std::string(label)) > 0; }
  Result<void> destroy_window(std::string_view) override { return Err("not here"); }
  Result<app::NativeWindow> native_window(std::string_view label) override {
    auto it = tops_.find(std::string(label));
    if (it == tops_.end()) return Err("no window");
    return app::NativeWindow{true, it->second, ""};
  }
  Result<app::InnerSize> inner_size(std::string_view label) override {
    auto it = tops_.find(std::string(label));
    if (it == tops_.end()) return Err("no window");
    return geometry(it->second);
  }
  Result<double> scale_factor(std::string_view) override { return 1.0; }

  Result<app::NativeHandle> create(app::NativeHandle parent) override {
    std::lock_guard lock(mutex_);
    // Not mapped, so nothing shows until reparent_fill or show_at maps it.
    Window video = XCreateSimpleWindow(display_, parent, -10000, 0, 2, 2, 0, 0, 0);
    XSync(display_, False);
    return static_cast<app::NativeHandle>(video);
  }
  void hide(app::NativeHandle video, std::optional<app::NativeHandle> parent) override {
    std::lock_guard lock(mutex_);
    // Reparenting a mapped window maps it again, so the unmap comes after it.
    if (parent) XReparentWindow(display_, video, *parent, -10000, 0);
    XUnmapWindow(display_, video);
    XSync(display_, False);
  }
  // Unlike hide, this leaves the window mapped if it was, tiny and out of view.
  void park(app::NativeHandle video, app::NativeHandle parent) override {
    std::lock_guard lock(mutex_);
    XReparentWindow(display_, video, parent, -10000, 0);
    XMoveResizeWindow(display_, video, -10000, 0, 2, 2);
    XSync(display_, False);
  }
  void reparent_fill(app::NativeHandle video, app::NativeHandle parent, std::int32_t width,
                     std::int32_t height) override {
    std::lock_guard lock(mutex_);
    XReparentWindow(display_, video, parent, 0, 0);
    XMoveResizeWindow(display_, video, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XMapRaised(display_, video);
    XSync(display_, False);
  }
  // x and y are relative to the window's current parent, which stays as it is.
  void show_at(const app::VideoRect& rect) override {
    std::lock_guard lock(mutex_);
    XMoveResizeWindow(display_, rect.video, rect.x, rect.y, static_cast<unsigned>(rect.width),
                      static_cast<unsigned>(rect.height));
    XMapRaised(display_, rect.video);
    XSync(display_, False);
  }
  void set_opacity(app::NativeHandle, std::uint8_t) override {}
  app::NativeHandle parent_of(app::NativeHandle video) override {
    std::lock_guard lock(mutex_);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, video, &root, &parent, &children, &count)) return 0;
    // Xlib allocates the list of children, though only the parent is wanted here.
    if (children) XFree(children);
    return parent;
  }
  void on_lost(std::function<void(app::NativeHandle)>) override {}
  // The size the server gives a window.
  app::InnerSize size_of(app::NativeHandle window) { return geometry(window); }
  std::string video_output() override { return output; }

  // The video output the players get: the program's own by default.
  std::string output = "gpu,x11";

 private:
  app::InnerSize geometry(Window window) {
    // The mutex is not recursive, so callers such as inner_size must not hold it already.
    std::lock_guard lock(mutex_);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return app::InnerSize{attributes.width, attributes.height};
  }

  std::mutex mutex_;
  Display* display_;
  std::map<std::string, Window> tops_;
};

}  // namespace lumora::testplay
