// add_m3u_url and add_xtream: a new playlist from an M3U list's address or from a provider
// account, fetched in stages with progress on the call's channel, then saved with its content in
// one transaction.
#include <cstdio>
#include <utility>

#include "app/runtime.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/import.hpp"
#include "commands/store_frame.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {
namespace {

// Called from a task. Runs save_new_playlist on the blocking pool and replies its summary.
asio::awaitable<void> save_and_reply(AppState& app, const CommandCall& call, std::string job_name,
                                     store::NewPlaylist playlist, CatalogueContent content) {
  auto work = [&app, command = call.command, playlist = std::move(playlist),
               content = std::move(content)] {
    return save_new_playlist(app, command, playlist, content);
  };
  auto saving = app::run_blocking(app.runtime, std::move(job_name), std::move(work));
  Result<store::PlaylistSummary> summary = co_await std::move(saving);
  if (!summary)
    co_return reply_command_error(app, call,
                                  CommandError{summary.error(), CommandErrorKind::Internal});
  settle(call, playlist_summary_response(*summary));
}

asio::awaitable<void> add_m3u_url_task(AppState& app, CommandCall call,
                                       app::ImportCancels::Ticket cancel) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto name = args.text("name");
  if (!name) co_return settle(call, std::move(name).take_error());
  auto url = args.text("url");
  if (!url) co_return settle(call, std::move(url).take_error());
  auto channel = args.channel("onProgress");
  if (!channel) co_return settle(call, std::move(channel).take_error());
  auto import_id = args.opt_text(kImportIdArg);
  if (!import_id) co_return settle(call, std::move(import_id).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));

  auto downloading = download_entries(app, call, *url, ImportRoute{*channel, cancel.flag()});
  auto entries = co_await std::move(downloading);
  if (!entries) co_return reply_command_error(app, call, std::move(entries).take_error());
  if (entries->empty())
    co_return reply_command_error(
        app, call, CommandError{"la lista M3U no contiene canales", CommandErrorKind::Empty});

  send_import_progress(call, *channel, ImportProgress{std::string(kStageSave)});
  // The url as the user gave it, also when the download was redirected.
  store::NewPlaylist playlist{std::move(*name), store::PlaylistKind::M3uUrl, std::move(*url),
                              std::nullopt, std::nullopt};
  CatalogueContent content{std::move(entries).value(), {}, {}};
  auto saving =
      save_and_reply(app, call, "db_job_add_m3u_url", std::move(playlist), std::move(content));
  co_await std::move(saving);
}

// One log line for a section left out of a new playlist: the user sees the playlist without
// it, and the log says why.
void log_left_out(AppState& app, std::string_view section, const CommandError& error) {
  app.log->write("aviso add_xtream: se omite la seccion de " + std::string(section) + ": " +
                 error.message);
}

asio::awaitable<void> add_xtream_task(AppState& app, CommandCall call,
                                      app::ImportCancels::Ticket cancel) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto name = args.text("name");
  if (!name) co_return settle(call, std::move(name).take_error());
  auto server = args.text("server");
  if (!server) co_return settle(call, std::move(server).take_error());
  auto username = args.text("username");
  if (!username) co_return settle(call, std::move(username).take_error());
  auto password = args.text("password");
  if (!password) co_return settle(call, std::move(password).take_error());
  auto channel = args.channel("onProgress");
  if (!channel) co_return settle(call, std::move(channel).take_error());
  auto import_id = args.opt_text(kImportIdArg);
  if (!import_id) co_return settle(call, std::move(import_id).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));

  auto resolving = xtream::resolve_server_base(app.proxy, *server,
                                               [flag = cancel.flag()] { return flag->load(); });
  auto base = co_await std::move(resolving);
  if (!base) co_return reply_command_error(app, call, std::move(base).take_error());
  if (base->plain_http) {
    std::string note = "[add_xtream] " + *server +
                       " no responde por HTTPS: se conecta por HTTP (credenciales en claro)\n";
    std::fputs(note.c_str(), stderr);
  }

  XtreamAccount account{xtream::normalize_server_url(base->base), *username, *password};
  auto fetching =
      fetch_xtream_content(app, call, std::move(account), ImportRoute{*channel, cancel.flag()});
  auto content = co_await std::move(fetching);
  if (!content) co_return reply_command_error(app, call, std::move(content).take_error());

  CatalogueContent catalogue;
  catalogue.live = std::move(content->live);
  if (content->movies)
    catalogue.movies = std::move(content->movies).value();
  else
    log_left_out(app, "peliculas", content->movies.error());
  if (content->series)
    catalogue.series = std::move(content->series).value();
  else
    log_left_out(app, "series", content->series.error());
  if (catalogue.empty())
    co_return reply_command_error(
        app, call, CommandError{"el servidor no devolvio contenido", CommandErrorKind::Empty});

  send_import_progress(call, *channel, ImportProgress{std::string(kStageSave)});
  store::NewPlaylist playlist{std::move(*name), store::PlaylistKind::Xtream, std::move(base->base),
                              std::move(*username), std::move(*password)};
  auto saving =
      save_and_reply(app, call, "db_job_add_xtream", std::move(playlist), std::move(catalogue));
  co_await std::move(saving);
}

}  // namespace

void add_m3u_url(AppState& app, CommandCall&& call) {
  auto cancel = take_import_cancel(app, call);
  app::spawn_task(app.runtime, add_m3u_url_task(app, std::move(call), std::move(cancel)));
}
void add_xtream(AppState& app, CommandCall&& call) {
  auto cancel = take_import_cancel(app, call);
  app::spawn_task(app.runtime, add_xtream_task(app, std::move(call), std::move(cancel)));
}

}  // namespace lumora::commands
