// The synchronous commands of the application: cancel_add.
#include "commands/commands.hpp"

namespace lumora::commands {

void cancel_add(AppState& app, CommandCall&& call) {
  app.import_cancel.store(true);
  call.resolver->resolve("null");
}

}  // namespace lumora::commands
