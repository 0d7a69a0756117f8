// The shell's X11 video surface on a virtual display, seen from the X server: where the video
// window is, whose child it is and whether it is mapped after each operation; the error text of
// a failed creation; and a video window the server destroys with its parent.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "platform/shell/x11_video_surface.hpp"
#include "support/net_fixtures.hpp"

// After our own headers: Xlib defines Status as a macro.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace lumora::platform {
namespace {

struct Seen {
  Window parent = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool mapped = false;
};

class X11Surface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new testnet::Child(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x720x24", "-nolisten", "tcp"});
    auto number = xvfb_->read_line(std::chrono::seconds(20));
    if (!number) return;
    setenv("DISPLAY", (":" + *number).c_str(), 1);
    gdk_set_allowed_backends("x11");
    ready_ = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << "no virtual display";
    surface = make_x11_video_surface();
  }
  void TearDown() override {
    for (GtkWidget* window : windows_) gtk_widget_destroy(window);
    settle();
  }

  // A shown top-level window; its X window.
  Window top_level(int width, int height, GtkWidget** widget = nullptr) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_widget_show(window);
    settle();
    windows_.push_back(window);
    if (widget) *widget = window;
    return gdk_x11_window_get_xid(gtk_widget_get_window(window));
  }
  static Display* display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
  static void settle() {
    XSync(display(), False);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  static Seen seen(app::NativeHandle video) {
    settle();
    Seen s;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display(), video, &attributes);
    s.x = attributes.x;
    s.y = attributes.y;
    s.width = attributes.width;
    s.height = attributes.height;
    s.mapped = attributes.map_state != IsUnmapped;
    Window root = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display(), video, &root, &s.parent, &children, &count);
    if (children) XFree(children);
    return s;
  }

  std::shared_ptr<app::VideoSurface> surface;
  std::vector<GtkWidget*> windows_;
  static inline testnet::Child* xvfb_ = nullptr;
  static inline bool ready_ = false;
};

TEST_F(X11Surface, EachOperationAsTheServerSeesIt) {
  Window main = top_level(800, 500);
  Window pip = top_level(440, 300);
  auto created = surface->create(main);
  ASSERT_TRUE(created.ok()) << created.error();
  app::NativeHandle video = *created;
  Seen s = seen(video);
  EXPECT_EQ(s.parent, main);
  EXPECT_EQ(s.x, -10000);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.height, 2);
  EXPECT_FALSE(s.mapped);
  EXPECT_EQ(surface->parent_of(video), main);

  surface->park(video, pip);  // parking never shows a hidden window
  s = seen(video);
  EXPECT_EQ(s.parent, pip);
  EXPECT_FALSE(s.mapped);

  surface->show_at(app::VideoRect{video, 13, 25, 376, 250});
  s = seen(video);
  EXPECT_TRUE(s.mapped);
  EXPECT_EQ(s.x, 13);
  EXPECT_EQ(s.width, 376);
  EXPECT_EQ(s.height, 250);

  // X11 has no translucent children: alpha 0 takes the window off, any other alpha shows it.
  surface->set_opacity(video, 0);
  EXPECT_FALSE(seen(video).mapped);
  surface->show_at(app::VideoRect{video, 0, 0, 10, 10});
  EXPECT_FALSE(seen(video).mapped);  // still at alpha 0
  surface->set_opacity(video, 102);
  EXPECT_TRUE(seen(video).mapped);
  surface->set_opacity(video, 255);
  EXPECT_TRUE(seen(video).mapped);

  surface->park(video, main);  // a shown window stays shown, off screen
  s = seen(video);
  EXPECT_EQ(s.parent, main);
  EXPECT_EQ(s.x, -10000);
  EXPECT_EQ(s.width, 2);
  EXPECT_TRUE(s.mapped);

  surface->reparent_fill(video, pip, 440, 300);
  s = seen(video);
  EXPECT_EQ(s.parent, pip);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.width, 440);
  EXPECT_EQ(s.height, 300);
  EXPECT_TRUE(s.mapped);

  surface->hide(video, main);
  s = seen(video);
  EXPECT_EQ(s.parent, main);
  EXPECT_FALSE(s.mapped);
  surface->hide(video, std::nullopt);
  EXPECT_EQ(seen(video).parent, main);

  EXPECT_EQ(surface->video_output(), "gpu,x11");
}

TEST_F(X11Surface, SidesAndPlacesBeyondSixteenBitsAreHeldToThem) {
  Window main = top_level(800, 500);
  auto created = surface->create(main);
  ASSERT_TRUE(created.ok()) << created.error();
  constexpr std::int32_t kMax = 2147483647;
  surface->show_at(app::VideoRect{*created, 0, 0, kMax, kMax});
  Seen s = seen(*created);
  EXPECT_EQ(s.width, 32767);  // not the low 16 bits of the value
  EXPECT_EQ(s.height, 32767);
  surface->show_at(app::VideoRect{*created, -100000, 100000, 640, 360});
  s = seen(*created);
  EXPECT_EQ(s.x, -32768);  // off screen still, not wrapped into view
  EXPECT_EQ(s.y, 32767);
  surface->reparent_fill(*created, main, 70000, 70000);
  s = seen(*created);
  EXPECT_EQ(s.width, 32767);
  EXPECT_EQ(s.height, 32767);
}

TEST_F(X11Surface, ACreationTheServerRefusesGivesItsErrorText) {
  auto created = surface->create(0x7ffffff0);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "BadWindow (invalid Window parameter) (os error 3)");
}

TEST_F(X11Surface, AVideoWindowDestroyedWithItsParentIsReported) {
  GtkWidget* holder = nullptr;
  Window pip = top_level(440, 300, &holder);
  std::optional<app::NativeHandle> lost;
  surface->on_lost([&](app::NativeHandle video) { lost = video; });
  auto created = surface->create(pip);
  ASSERT_TRUE(created.ok());
  gtk_widget_destroy(holder);
  windows_.clear();
  for (int i = 0; i < 100 && !lost; ++i) {
    settle();
    g_usleep(10000);
  }
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(*lost, *created);
  EXPECT_EQ(surface->parent_of(*created), 0u);  // forgotten: later operations do nothing
  surface->show_at(app::VideoRect{*created, 0, 0, 10, 10});
  settle();
}

}  // namespace
}  // namespace lumora::platform
