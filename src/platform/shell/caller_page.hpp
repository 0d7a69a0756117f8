// The page a call came from: the view that posted it and which of the view's page loads showed
// it. The call's answers (its reply, the messages on its channels) go to that page alone: after
// a reload or a navigation the view shows a new page, whose call ids count from 1 again.
#pragma once

#include <cstdint>

namespace lumora::platform {

struct CallerPage {
  std::uint64_t view_id = 0;
  std::uint64_t load = 0;  // the view's PageGate::page_load() when the call came
  bool operator==(const CallerPage&) const = default;
};

}  // namespace lumora::platform
