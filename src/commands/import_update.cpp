// update_playlist: a playlist's new name, address and credentials with its content fetched again
// from them, on the road its stored kind names; the row and the content are saved together.
#include <cstdio>
#include <utility>

#include "app/runtime.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/import.hpp"
#include "commands/store_frame.hpp"
#include "common/utf8.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {
namespace {

// A section the new source could not deliver: empty when the playlist holds none of it, else
// the whole edit fails and the stored content stays.
template <class Entry>
ImportResult<std::vector<Entry>> judge_section(ImportResult<std::vector<Entry>> result,
                                               int64_t stored, std::string_view section) {
  // A section that was fetched passes as it is, even when it is empty and the playlist holds some
  // of it; stored is consulted for failures alone.
  if (result) return result;
  if (stored == 0) return std::vector<Entry>();
  // The error is moved out once and kept, because both its message and its kind are needed below.
  // The kind stays the same under the new wording, so the reply's code still tells why the fetch
  // failed.
  CommandError error = std::move(result).take_error();
  return CommandError{"no se pudo actualizar " + std::string(section) +
                          "; se conserva el contenido anterior: " + error.message,
                      error.kind};
}

// A text present and not empty, else none.
std::optional<std::string> unless_empty(const std::optional<std::string>& text) {
  // None and "" both give none, while "ana" comes back unchanged.
  if (text && !text->empty()) return text;
  return std::nullopt;
}

// The call and the cancel ticket are taken by value: the task runs on after update_playlist has
// returned, so they must live in its own frame.
asio::awaitable<void> update_playlist_task(AppState& app, CommandCall call,
                                           app::ImportCancels::Ticket cancel) {
  // Made before the first co_return, so that a task dropped while it waits still rejects the call
  // instead of leaving the page without an answer.
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  // Arguments are read and checked one at a time, so the first bad one gives the error: with both
  // "name" and "url" wrong, the page hears about "name". These errors go straight to settle,
  // without the kind mapping of reply_command_error.
  auto id = args.integer("id");
  if (!id) co_return settle(call, std::move(id).take_error());
  auto name = args.text("name");
  if (!name) co_return settle(call, std::move(name).take_error());
  auto url = args.text("url");
  if (!url) co_return settle(call, std::move(url).take_error());
  auto username = args.opt_text("username");
  if (!username) co_return settle(call, std::move(username).take_error());
  auto password = args.opt_text("password");
  if (!password) co_return settle(call, std::move(password).take_error());
  auto channel = args.channel("onProgress");
  if (!channel) co_return settle(call, std::move(channel).take_error());
  auto import_id = args.opt_text(kImportIdArg);
  if (!import_id) co_return settle(call, std::move(import_id).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));

  auto reading = app::run_blocking(app.runtime, "db_job_read_playlist",
                                   [&app, id = *id] { return db_job_read_playlist(app, id); });
  Result<StoredPlaylist> stored = co_await std::move(reading);
  if (!stored)
    co_return reply_command_error(app, call,
                                  CommandError{stored.error(), CommandErrorKind::Internal});
  // The stored kind picks the road, not the arguments: credentials typed for a playlist of another
  // kind do not send it down the Xtream road.
  const bool xtream_road = stored->stamp.source.kind == "xtream";

  CatalogueContent catalogue;
  std::string stored_url;
  // A list has no sections, so its entries all go to live and movies and series stay empty. The
  // download gets the url as typed; the trimmed text is what the row will hold.
  if (!xtream_road) {
    auto downloading = download_entries(app, call, *url, ImportRoute{*channel, cancel.flag()});
    auto entries = co_await std::move(downloading);
    if (!entries) co_return reply_command_error(app, call, std::move(entries).take_error());
    catalogue.live = std::move(entries).value();
    stored_url = std::string(common::trim_unicode(*url));
  } else {
    auto resolving = xtream::resolve_server_base(app.proxy, *url,
                                                 [flag = cancel.flag()] { return flag->load(); });
    auto base = co_await std::move(resolving);
    if (!base) co_return reply_command_error(app, call, std::move(base).take_error());
    if (base->plain_http) {
      std::string note = "[update_playlist] " + *url +
                         " no responde por HTTPS: se conecta por HTTP (credenciales en claro)\n";
      std::fputs(note.c_str(), stderr);
    }
    // The row keeps the base these fetches used, not the result of a later probe.
    stored_url = xtream::normalize_server_url(base->base);
    // An absent username or password is sent as "" here, while the edit below carries none for it.
    XtreamAccount account{stored_url, username->value_or(""), password->value_or("")};
    auto fetching =
        fetch_xtream_content(app, call, std::move(account), ImportRoute{*channel, cancel.flag()});
    auto content = co_await std::move(fetching);
    // A failed live section arrives as the error of the whole content and ends the edit whatever
    // the playlist holds. Movies and series arrive as results of their own and are judged next.
    if (!content) co_return reply_command_error(app, call, std::move(content).take_error());
    // With 120 movies stored, a failed movie fetch ends the edit here; with 0 stored it becomes an
    // empty list and the edit goes on to the series.
    auto movies = judge_section(std::move(content->movies), stored->counts.movie, "peliculas");
    if (!movies) co_return reply_command_error(app, call, std::move(movies).take_error());
    auto series = judge_section(std::move(content->series), stored->counts.series, "series");
    if (!series) co_return reply_command_error(app, call, std::move(series).take_error());
    catalogue.live = std::move(content->live);
    catalogue.movies = std::move(movies).value();
    catalogue.series = std::move(series).value();
  }
  // Failed sections may have been turned into empty lists above, so the catalogue is checked as a
  // whole. The saving job has not been posted yet, so ending here leaves the row and its content
  // untouched.
  if (catalogue.empty())
    co_return reply_command_error(
        app, call, CommandError{"la fuente no devolvio contenido", CommandErrorKind::Empty});

  send_import_progress(call, *channel, ImportProgress{std::string(kStageSave)});
  PlaylistEdit edit{*id, std::string(common::trim_unicode(*name)), std::move(stored_url),
                    unless_empty(*username), unless_empty(*password)};
  // Built before edit, stamp and catalogue are moved into the job below; read after that, the
  // kind, the count and the name would come from moved-from objects.
  store::PlaylistSummary summary{edit.id, edit.name,
                                 store::playlist_kind_from_text(stored->stamp.source.kind),
                                 catalogue.channel_count(), edit.username};
  // The job owns what it saves, since it runs on the blocking pool. The command name is copied
  // rather than moved because call is still needed for the reply.
  auto work = [&app, command = call.command, edit = std::move(edit),
               stamp = std::move(stored->stamp), catalogue = std::move(catalogue)] {
    return db_job_update_playlist(app, command, edit, stamp, catalogue);
  };
  auto saving = app::run_blocking(app.runtime, "db_job_update_playlist", std::move(work));
  Status saved = co_await std::move(saving);
  if (!saved)
    co_return reply_command_error(app, call,
                                  CommandError{saved.error(), CommandErrorKind::Internal});
  // The summary is sent once the save has succeeded, so the page is not told of an edit that was
  // not stored.
  settle(call, playlist_summary_response(summary));
}

}  // namespace

void update_playlist(AppState& app, CommandCall&& call) {
  // Taken in a statement of its own, before the call is moved into the task: it reads the
  // "importId" from the call's body, and argument evaluation order would not guarantee that it ran
  // before the move.
  auto cancel = take_import_cancel(app, call);
  app::spawn_task(app.runtime, update_playlist_task(app, std::move(call), std::move(cancel)));
}

}  // namespace lumora::commands
