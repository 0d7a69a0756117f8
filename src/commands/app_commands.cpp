// The commands of the application: cancel_add (synchronous) and export_diagnostics, whose
// masking of up to megabytes of page text runs on the blocking pool, never the main thread.
#include "app/runtime.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "diag/diagnostics.hpp"
#include "import/import.hpp"

namespace lumora::commands {
namespace {

asio::awaitable<void> export_diagnostics_task(AppState& app, CommandCall call) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto frontend = args.text("frontend");
  if (!frontend) {
    settle(call, std::move(frontend).take_error());
    co_return;
  }
  auto work = [log = app.log, folder = app.data_folder,
               text = std::move(frontend).value()]() -> Result<JsonText> {
    auto path = diag::export_diagnostics(*log, folder, text);
    if (!path) return std::move(path).take_error();
    return to_json_text(Json(*path));
  };
  // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
  auto waiting = app::run_blocking(app.runtime, "export_diagnostics", std::move(work));
  Result<JsonText> reply = co_await std::move(waiting);
  settle(call, reply);
}

}  // namespace

// "importId" names the add or edit to cancel; without it, every one running now is.
void cancel_add(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto id = args.opt_text(import::kImportIdArg);
  if (!id) return settle(call, std::move(id).take_error());
  app.import_cancels.cancel(*id);
  call.resolver->resolve(json_null());
}

void export_diagnostics(AppState& app, CommandCall&& call) {
  app::spawn_task(app.runtime, export_diagnostics_task(app, std::move(call)));
}

}  // namespace lumora::commands
