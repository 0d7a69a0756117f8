// ImportProgress messages on the call's progress channel, and the import commands' error reply.
#include <cmath>

#include "commands/import.hpp"
#include "commands/store_frame.hpp"
#include "common/json.hpp"

namespace lumora::commands {

// Turns import progress into JSON messages sent on the call's channel, and turns a CommandError
// into the rejection that settles the call.
JsonText import_progress_json(const ImportProgress& progress) {
  OrderedJson message = OrderedJson::object();
  message["stage"] = progress.stage;
  // JSON has no NaN or infinity, so a fraction that is not finite goes out as null, just like an
  // absent one; 0.5 goes out as 0.5.
  if (progress.fraction && std::isfinite(*progress.fraction))
    message["fraction"] = *progress.fraction;
  else
    message["fraction"] = nullptr;
  message["bytes"] = progress.bytes;
  return to_json_text(message);
}

void send_import_progress(const app::CommandCall& call, const std::string& channel,
                          const ImportProgress& progress) {
  if (call.send_channel) call.send_channel(channel, import_progress_json(progress));
}

void reply_command_error(app::AppState& app, const app::CommandCall& call, CommandError error) {
  settle(call, Err(map_command_error(call.command, std::move(error), *app.log)));
}

}  // namespace lumora::commands
