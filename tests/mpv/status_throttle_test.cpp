// When the event thread passes a status on.
#include <gtest/gtest.h>

#include "mpv/status_throttle.hpp"

namespace lumora::mpv {
namespace {

TEST(StatusThrottleRule, PositionWaitsFourHundredMillisecondsAfterAnyStatus) {
  using Clock = StatusThrottle::Clock;
  Clock::time_point start = Clock::now();
  StatusThrottle throttle(start);
  EXPECT_TRUE(throttle.position_due(start));  // the first change passes at once
  throttle.sent(start);
  EXPECT_FALSE(throttle.position_due(start + std::chrono::milliseconds(399)));
  EXPECT_TRUE(throttle.position_due(start + std::chrono::milliseconds(400)));
  // Any status restarts the interval.
  throttle.sent(start + std::chrono::milliseconds(350));
  EXPECT_FALSE(throttle.position_due(start + std::chrono::milliseconds(700)));
  EXPECT_TRUE(throttle.position_due(start + std::chrono::milliseconds(750)));
}

}  // namespace
}  // namespace lumora::mpv
