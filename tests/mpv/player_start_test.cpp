// Making the real player while only so many threads can be had (the user's limit of processes):
// it is made, or it fails with the reason; it never ends the program and never hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "mpv/mpv.hpp"
#include "support/thread_limit.hpp"

namespace lumora::mpv {
namespace {

TEST(PlayerStart, WithTooFewThreadsThePlayerFailsWithTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the child a user of its own";
  // 0: made; 1: failed with the reason; 2: failed otherwise.
  auto make = [] {
    app::PlayerSetup setup;
    setup.video_output = "null";
    auto player = make_mpv_player(setup);
    if (player) return 0;
    return player.error().ends_with(": Resource temporarily unavailable") ? 1 : 2;
  };
  // No thread at all; then room for some of libmpv's own and not for the event thread, or for
  // them all.
  for (int extra = 0; extra <= 8; ++extra) {
    SCOPED_TRACE(extra);
    int outcome = lumora::testing::run_with_thread_limit(extra, make);
    if (extra == 0) {
      EXPECT_EQ(outcome, 1) << lumora::testing::thread_limit_outcome(outcome);
    } else {
      EXPECT_TRUE(outcome == 0 || outcome == 1) << lumora::testing::thread_limit_outcome(outcome);
    }
  }
}

}  // namespace
}  // namespace lumora::mpv
