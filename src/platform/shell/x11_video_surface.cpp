// The X11 video surface. X11 has no per-child translucency: the requested alpha is kept as
// state and the window is unmapped while it is 0. A left press on the video (or on the player's
// own window inside it) is caught by a passive grab and starts a move of the top-level window.
#include "platform/shell/x11_video_surface.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace lumora::platform {
namespace {

constexpr int kParkedX = -10000;
constexpr unsigned kParkedSide = 2;

// X11 keeps positions in 16 signed bits and sizes in 16 unsigned bits: a wider value wraps.
int x11_position(std::int32_t value) {
  return std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                  std::numeric_limits<std::int16_t>::max());
}
unsigned x11_size(std::int32_t value) {
  return static_cast<unsigned>(
      std::clamp<std::int32_t>(value, 1, std::numeric_limits<std::int16_t>::max()));
}

// The text of an X error code, as the window system words it, with its code.
std::string x_error_text(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

class X11VideoSurface final : public app::VideoSurface {
 public:
  X11VideoSurface()
      : gdk_display_(gdk_display_get_default()),
        display_(gdk_x11_display_get_xdisplay(gdk_display_)) {
    gdk_window_add_filter(nullptr, &X11VideoSurface::filter, this);
  }
  ~X11VideoSurface() override { gdk_window_remove_filter(nullptr, &X11VideoSurface::filter, this); }
  X11VideoSurface(const X11VideoSurface&) = delete;
  X11VideoSurface& operator=(const X11VideoSurface&) = delete;

  Result<app::NativeHandle> create(app::NativeHandle parent) override {
    gdk_x11_display_error_trap_push(gdk_display_);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    attributes.event_mask = StructureNotifyMask;  // its DestroyNotify
    Window video = XCreateWindow(display_, static_cast<Window>(parent), kParkedX, 0, kParkedSide,
                                 kParkedSide, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWEventMask, &attributes);
    if (video != 0)
      XGrabButton(display_, Button1, AnyModifier, video, False, ButtonPressMask, GrabModeAsync,
                  GrabModeAsync, None, None);
    int code = gdk_x11_display_error_trap_pop(gdk_display_);  // waits for the server's answer
    if (code != 0 || video == 0) {
      if (video != 0) {
        gdk_x11_display_error_trap_push(gdk_display_);
        XDestroyWindow(display_, video);
        gdk_x11_display_error_trap_pop_ignored(gdk_display_);
      }
      return Err(x_error_text(display_, code != 0 ? code : BadAlloc));
    }
    videos_[video] = State{static_cast<Window>(parent)};
    return static_cast<app::NativeHandle>(video);
  }

  void hide(app::NativeHandle video, std::optional<app::NativeHandle> parent) override {
    State* state = find(video);
    if (!state) return;
    Trap trap(gdk_display_);
    redraw(state->parent);
    if (parent && *parent != 0) reparent(video, *state, *parent, kParkedX, 0);
    state->shown = false;
    XUnmapWindow(display_, video);
  }

  void park(app::NativeHandle video, app::NativeHandle parent) override {
    State* state = find(video);
    if (!state) return;
    Trap trap(gdk_display_);
    redraw(state->parent);
    reparent(video, *state, parent, kParkedX, 0);
    state->place = Place{};
    XMoveResizeWindow(display_, video, kParkedX, 0, kParkedSide, kParkedSide);
  }

  void reparent_fill(app::NativeHandle video, app::NativeHandle parent, std::int32_t width,
                     std::int32_t height) override {
    State* state = find(video);
    if (!state) return;
    Trap trap(gdk_display_);
    if (state->parent != static_cast<Window>(parent)) redraw(state->parent);
    reparent(video, *state, parent, 0, 0);
    state->place = Place{0, 0, width, height};
    XMoveResizeWindow(display_, video, 0, 0, x11_size(width), x11_size(height));
    show(video, *state);
  }

  void show_at(const app::VideoRect& rect) override {
    State* state = find(rect.video);
    if (!state) return;
    Trap trap(gdk_display_);
    const Place place{rect.x, rect.y, rect.width, rect.height};
    if (!(place == state->place)) redraw(state->parent);
    state->place = place;
    XMoveResizeWindow(display_, rect.video, x11_position(rect.x), x11_position(rect.y),
                      x11_size(rect.width), x11_size(rect.height));
    show(rect.video, *state);
  }

  void set_opacity(app::NativeHandle video, std::uint8_t alpha) override {
    State* state = find(video);
    if (!state) return;
    Trap trap(gdk_display_);
    state->alpha = alpha;
    if (!state->shown) return;
    if (alpha == 0) {
      redraw(state->parent);
      XUnmapWindow(display_, video);
    } else {
      XMapWindow(display_, video);
    }
  }

  app::NativeHandle parent_of(app::NativeHandle video) override {
    State* state = find(video);
    return state ? state->parent : 0;
  }

  void on_lost(std::function<void(app::NativeHandle)> lost) override { lost_ = std::move(lost); }

  // gpu draws with the graphics card and decodes in hardware on a desktop that has one; libmpv
  // itself refuses it when it finds only a software renderer (a virtual display, a machine
  // without a driver), where it drew black, and goes on to x11, which draws everywhere.
  std::string video_output() override { return "gpu,x11"; }

 private:
  struct Place {
    std::int32_t x = kParkedX, y = 0, width = 0, height = 0;
    bool operator==(const Place&) const = default;
  };
  struct State {
    Window parent = 0;
    bool shown = false;
    std::uint8_t alpha = 255;
    Place place;  // the rectangle of the last show_at
  };

  // Errors inside are read and dropped; the queued requests go out at its end.
  class Trap {
   public:
    explicit Trap(GdkDisplay* display) : display_(display) {
      gdk_x11_display_error_trap_push(display_);
    }
    ~Trap() {
      XFlush(gdk_x11_display_get_xdisplay(display_));
      gdk_x11_display_error_trap_pop_ignored(display_);
    }
    Trap(const Trap&) = delete;
    Trap& operator=(const Trap&) = delete;

   private:
    GdkDisplay* display_;
  };

  State* find(app::NativeHandle video) {
    auto it = videos_.find(static_cast<Window>(video));
    return it == videos_.end() ? nullptr : &it->second;
  }

  void reparent(app::NativeHandle video, State& state, app::NativeHandle parent, int x, int y) {
    XReparentWindow(display_, video, static_cast<Window>(parent), x, y);
    state.parent = static_cast<Window>(parent);
  }

  // Shown above its siblings, mapped unless its alpha is 0.
  void show(app::NativeHandle video, State& state) {
    state.shown = true;
    if (state.alpha == 0) {
      XUnmapWindow(display_, video);
      return;
    }
    XMapWindow(display_, video);
    XRaiseWindow(display_, video);
  }

  // The page under the area the video leaves is drawn again: the web view does not repaint what
  // it thinks unchanged, and the uncovered area would keep the window's bare background.
  void redraw(Window parent) {
    if (GtkWindow* top = top_level_of(parent)) gtk_widget_queue_draw(GTK_WIDGET(top));
  }

  // The top-level GTK window whose X window is parent.
  GtkWindow* top_level_of(Window parent) {
    GdkWindow* gdk = gdk_x11_window_lookup_for_display(gdk_display_, parent);
    if (!gdk) return nullptr;
    gpointer widget = nullptr;
    gdk_window_get_user_data(gdk_window_get_toplevel(gdk), &widget);
    if (!widget) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(widget));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11VideoSurface*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type == DestroyNotify) {
      auto it = self->videos_.find(event->xdestroywindow.window);
      if (it == self->videos_.end()) return GDK_FILTER_CONTINUE;
      app::NativeHandle video = it->first;
      self->videos_.erase(it);
      if (self->lost_) self->lost_(video);
      return GDK_FILTER_CONTINUE;
    }
    if (event->type == ButtonPress && event->xbutton.button == Button1) {
      State* state = self->find(event->xbutton.window);
      if (!state) return GDK_FILTER_CONTINUE;
      XUngrabPointer(self->display_, event->xbutton.time);
      if (GtkWindow* top = self->top_level_of(state->parent))
        gtk_window_begin_move_drag(top, 1, event->xbutton.x_root, event->xbutton.y_root,
                                   event->xbutton.time);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkDisplay* gdk_display_;
  Display* display_;
  std::map<Window, State> videos_;
  std::function<void(app::NativeHandle)> lost_;
};

}  // namespace

std::shared_ptr<app::VideoSurface> make_x11_video_surface() {
  return std::make_shared<X11VideoSurface>();
}

}  // namespace lumora::platform
