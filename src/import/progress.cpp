// ImportProgress messages on the call's progress channel.
#include <cmath>

#include "common/json.hpp"
#include "import/pipeline.hpp"

namespace lumora::import {

// Builds the progress JSON and passes it to the call's sender; for a call without a sender,
// send_import_progress does nothing and the message is never built.
JsonText import_progress_json(const ImportProgress& progress) {
  OrderedJson message = OrderedJson::object();
  message["stage"] = progress.stage;
  // JSON has no NaN or infinity: 0.5 stays 0.5, an infinite fraction becomes null.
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

}  // namespace lumora::import
