// Where the views composite with GL: the rule over the X server's extensions, and a virtual
// display, whose GL is Mesa's software renderer.
#include "platform/shell/gl_compositing.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>

#include "support/net_fixtures.hpp"

namespace lumora::platform {
namespace {

TEST(GlCompositing, OnlyWhereTheServerHandsTheGpuToItsClients) {
  struct Case {
    std::set<std::string_view> extensions;
    bool in_hardware;
  };
  const Case cases[] = {
      {{"DRI3", "DRI2", "GLX"}, true},
      {{"DRI2", "GLX"}, true},
      {{"NV-GLX", "GLX"}, true},
      {{"GLX", "Composite", "RANDR"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    bool got = gl_in_hardware([&](std::string_view name) { return c.extensions.count(name) > 0; });
    EXPECT_EQ(got, c.in_hardware) << c.extensions.size() << " extensions";
  }
}

TEST(GlCompositing, AVirtualDisplayPaintsWithoutGl) {
  testnet::Child xvfb(
      {"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  auto number = xvfb.read_line(std::chrono::seconds(20));
  ASSERT_TRUE(number) << "no virtual display";
  setenv("DISPLAY", (":" + *number).c_str(), 1);
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  EXPECT_FALSE(gl_in_hardware_on_display());
}

}  // namespace
}  // namespace lumora::platform
