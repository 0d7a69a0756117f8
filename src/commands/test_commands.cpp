// A command of development builds only, for the end-to-end tests of the page bridge: it sends
// "steps" messages on the call's channel "onProgress" from a runtime thread, then replies.
#ifdef LUMORA_DEV_BUILD
#include <algorithm>

#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/store_frame.hpp"

namespace lumora::commands {

inline constexpr int64_t kMaxTestProgressSteps = 1000;

void test_progress(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto steps = args.integer("steps");
  if (!steps) return settle(call, std::move(steps).take_error());
  auto channel = args.channel("onProgress");
  if (!channel) return settle(call, std::move(channel).take_error());
  int64_t count = std::clamp<int64_t>(*steps, 0, kMaxTestProgressSteps);
  asio::post(app.runtime.tasks(), [call = std::move(call), count, channel = *channel] {
    for (int64_t i = 0; i < count; ++i)
      call.send_channel(channel, to_json_text(OrderedJson{{"step", i}}));
    call.resolver->resolve(to_json_text(Json(count)));
  });
}

}  // namespace lumora::commands
#endif
