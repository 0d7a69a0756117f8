// When the event thread passes a status on: at once for every event and property change, at
// most once per 400 ms for a change of the position alone.
#pragma once

#include <chrono>

namespace lumora::mpv {

inline constexpr std::chrono::milliseconds kPositionInterval{400};

class StatusThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // The first position change passes at once.
  explicit StatusThrottle(Clock::time_point start) : last_sent_(start - kPositionInterval) {}
  // True when a change of "time-pos" at now may send a status.
  bool position_due(Clock::time_point now) const { return now - last_sent_ >= kPositionInterval; }
  // A status went at now: the next position change waits 400 ms from here.
  void sent(Clock::time_point now) { last_sent_ = now; }

 private:
  Clock::time_point last_sent_;
};

}  // namespace lumora::mpv
