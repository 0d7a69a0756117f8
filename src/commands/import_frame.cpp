// The frame the import commands share: the task that reads the arguments, runs the import and
// replies.
#include <utility>

#include "app/runtime.hpp"
#include "commands/commands.hpp"
#include "commands/import_frame.hpp"
#include "commands/store_frame.hpp"

namespace lumora::commands {
namespace {

// The call and the cancel ticket are taken by value so that they live in the coroutine's frame
// across its suspensions. app is only a reference and has to outlive the task.
asio::awaitable<void> import_task(AppState& app, CommandCall call,
                                  app::ImportCancels::Ticket cancel, ReadImport read,
                                  ImportPage page) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  Result<ImportRun> run = read(args);
  // Errors are settled in a fixed order: the command's own arguments, then onProgress, then
  // importId, then the missing database. Nothing is fetched before all of them have passed.
  if (!run) co_return settle(call, std::move(run).take_error());
  import::ImportRoute route{std::nullopt, cancel.flag()};
  if (page == ImportPage::Reported) {
    auto channel = args.channel("onProgress");
    if (!channel) co_return settle(call, std::move(channel).take_error());
    // Read only to refuse a wrong type: the cancel was taken under it at dispatch.
    auto import_id = args.opt_text(import::kImportIdArg);
    if (!import_id) co_return settle(call, std::move(import_id).take_error());
    route.channel = std::move(channel).value();
  }
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));
  // The import gets call by reference, and run stays a local here, so both remain alive while the
  // import is suspended.
  auto running = (*run)(app, call, std::move(route));
  import::ImportResult<JsonText> reply = co_await std::move(running);
  // An import's failure reaches the page as a fixed code, whereas the argument errors above are
  // settled as they are.
  if (!reply) co_return reply_command_error(app, call, std::move(reply).take_error());
  settle(call, std::move(reply).value());
}

}  // namespace

void start_import(AppState& app, CommandCall&& call, ReadImport read, ImportPage page) {
  app::ImportCancels::Ticket cancel;
  // Has to come before the next statement, which moves the call into the task. A background import
  // keeps the empty ticket.
  if (page == ImportPage::Reported) cancel = import::take_import_cancel(app, call);
  app::spawn_task(app.runtime, import_task(app, std::move(call), std::move(cancel), read, page));
}

// Writes the log line, if the kind has one, before settling the call; app.log must be set.
void reply_command_error(AppState& app, const CommandCall& call, CommandError error) {
  settle(call, Err(map_command_error(call.command, std::move(error), *app.log)));
}

}  // namespace lumora::commands
