// The frame the import commands share: the task that reads the arguments and replies, the
// server probe with its plain-HTTP note, and the rule for a section the source could not deliver.
#include <cstdio>
#include <utility>

#include "app/runtime.hpp"
#include "commands/commands.hpp"
#include "commands/import.hpp"
#include "commands/store_frame.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {
namespace {

asio::awaitable<void> import_task(AppState& app, CommandCall call,
                                  app::ImportCancels::Ticket cancel, ReadImport read,
                                  ImportPage page) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  Result<ImportRun> run = read(args);
  if (!run) co_return settle(call, std::move(run).take_error());
  ImportRoute route{std::nullopt, cancel.flag()};
  if (page == ImportPage::Reported) {
    auto channel = args.channel("onProgress");
    if (!channel) co_return settle(call, std::move(channel).take_error());
    // Read only to refuse a wrong type: the cancel was taken under it at dispatch.
    auto import_id = args.opt_text(kImportIdArg);
    if (!import_id) co_return settle(call, std::move(import_id).take_error());
    route.channel = std::move(channel).value();
  }
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));
  auto running = (*run)(app, call, std::move(route));
  ImportResult<JsonText> reply = co_await std::move(running);
  if (!reply) co_return reply_command_error(app, call, std::move(reply).take_error());
  settle(call, std::move(reply).value());
}

template <class Entry>
ImportResult<std::vector<Entry>> judge(AppState& app, const CommandCall& call,
                                       ImportResult<std::vector<Entry>> fetched, int64_t stored,
                                       std::string_view section) {
  if (fetched) return fetched;
  CommandError error = std::move(fetched).take_error();
  if (stored > 0) return failed_section_error(section, std::move(error));
  app.log->write("aviso " + call.command + ": se omite la seccion de " + std::string(section) +
                 ": " + error.message);
  return std::vector<Entry>();
}

}  // namespace

void start_import(AppState& app, CommandCall&& call, ReadImport read, ImportPage page) {
  app::ImportCancels::Ticket cancel;
  if (page == ImportPage::Reported) cancel = take_import_cancel(app, call);
  app::spawn_task(app.runtime, import_task(app, std::move(call), std::move(cancel), read, page));
}

asio::awaitable<ImportResult<std::string>> probe_server(AppState& app, const CommandCall& call,
                                                        std::string server,
                                                        const ImportRoute& route) {
  xtream::CancelHook cancelled;
  if (route.cancel) cancelled = [flag = route.cancel] { return flag->load(); };
  auto resolving = xtream::resolve_server_base(app.proxy, server, std::move(cancelled));
  auto base = co_await std::move(resolving);
  if (!base) co_return std::move(base).take_error();
  if (base->plain_http) {
    const std::string note = "[" + call.command + "] " + server +
                             " no responde por HTTPS: se conecta por HTTP (credenciales en claro)";
    std::fputs((note + "\n").c_str(), stderr);
    app.log->write(note);
  }
  co_return std::move(base->base);
}

CommandError failed_section_error(std::string_view section, CommandError error) {
  return CommandError{"no se pudo actualizar " + std::string(section) +
                          "; se conserva el contenido anterior: " + error.message,
                      error.kind};
}

ImportResult<std::vector<store::ChannelIn>> judge_section(
    AppState& app, const CommandCall& call, ImportResult<std::vector<store::ChannelIn>> fetched,
    int64_t stored, std::string_view section) {
  return judge(app, call, std::move(fetched), stored, section);
}

ImportResult<std::vector<store::SeriesIn>> judge_section(
    AppState& app, const CommandCall& call, ImportResult<std::vector<store::SeriesIn>> fetched,
    int64_t stored, std::string_view section) {
  return judge(app, call, std::move(fetched), stored, section);
}

}  // namespace lumora::commands
