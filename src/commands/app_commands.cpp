// The synchronous commands of the application: cancel_add and export_diagnostics.
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "diag/diagnostics.hpp"

namespace lumora::commands {

void cancel_add(AppState& app, CommandCall&& call) {
  app.import_cancel.store(true);
  call.resolver->resolve(json_null());
}

void export_diagnostics(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto frontend = args.text("frontend");
  if (!frontend) return settle(call, std::move(frontend).take_error());
  auto path = diag::export_diagnostics(*app.log, app.data_folder, *frontend);
  if (!path) return settle(call, std::move(path).take_error());
  settle(call, to_json_text(Json(*path)));
}

}  // namespace lumora::commands
