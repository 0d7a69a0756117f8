// The back end's window events through a fake window registry: closing "main" takes "pip".
#include "app/window_events.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace lumora::app {
namespace {

class FakeWindows final : public WindowRegistry {
 public:
  explicit FakeWindows(std::set<std::string> open, bool refuse = false)
      : open_(std::move(open)), refuse_(refuse) {}
  bool exists(std::string_view label) override { return open_.count(std::string(label)) > 0; }
  Status destroy_window(std::string_view label) override {
    destroyed.emplace_back(label);
    if (refuse_) return Err("window " + std::string(label) + " not found");
    open_.erase(std::string(label));
    return Ok();
  }
  Result<NativeWindow> native_window(std::string_view) override { return Err("no handles"); }
  Result<InnerSize> inner_size(std::string_view) override { return Err("no sizes"); }
  Result<double> scale_factor(std::string_view) override { return Err("no scale"); }
  std::vector<std::string> destroyed;

 private:
  std::set<std::string> open_;
  bool refuse_;
};

TEST(WindowEvents, ClosingMainDestroysPip) {
  FakeWindows both({"main", "pip"});
  on_main_window_event(both, "main", WindowEvent::kCloseRequested);
  EXPECT_EQ(both.destroyed, std::vector<std::string>{"pip"});

  FakeWindows main_only({"main"});
  on_main_window_event(main_only, "main", WindowEvent::kCloseRequested);
  EXPECT_TRUE(main_only.destroyed.empty());

  // Closing pip, destroying main, or another window's close touch nothing.
  FakeWindows others({"main", "pip", "other"});
  on_main_window_event(others, "pip", WindowEvent::kCloseRequested);
  on_main_window_event(others, "main", WindowEvent::kDestroyed);
  on_main_window_event(others, "other", WindowEvent::kCloseRequested);
  on_main_window_event(others, "Main", WindowEvent::kCloseRequested);
  EXPECT_TRUE(others.destroyed.empty());
}

TEST(WindowEvents, EachEventOfEachWindow) {
  struct Case {
    std::set<std::string> open;
    std::string label;
    WindowEvent event;
    std::vector<std::string> destroyed;
  } cases[] = {
      {{"main", "pip"}, "main", WindowEvent::kCloseRequested, {"pip"}},
      {{"pip"}, "main", WindowEvent::kCloseRequested, {"pip"}},  // main already gone
      {{"main", "pip"}, "main", WindowEvent::kDestroyed, {}},
      {{"main", "pip"}, "pip", WindowEvent::kCloseRequested, {}},
      {{"main", "pip"}, "pip", WindowEvent::kDestroyed, {}},
      {{"main", "pip"}, "main ", WindowEvent::kCloseRequested, {}},
      {{"main", "pip"}, "", WindowEvent::kCloseRequested, {}},
      {{"main", "Pip"}, "main", WindowEvent::kCloseRequested, {}},  // labels are exact
  };
  for (const Case& c : cases) {
    FakeWindows windows(c.open);
    on_main_window_event(windows, c.label, c.event);
    EXPECT_EQ(windows.destroyed, c.destroyed) << "'" << c.label << "'";
  }
}

TEST(WindowEvents, AFailedDestroyOfPipLeavesTheCloseOfMainAlone) {
  FakeWindows refusing({"main", "pip"}, /*refuse=*/true);
  on_main_window_event(refusing, "main", WindowEvent::kCloseRequested);
  EXPECT_EQ(refusing.destroyed, std::vector<std::string>{"pip"});  // asked once, no retry
  EXPECT_TRUE(refusing.exists("main"));
}

}  // namespace
}  // namespace lumora::app
