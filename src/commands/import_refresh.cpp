// refresh_playlist: a playlist's content fetched again from its stored source and replaced in
// one transaction. A section that fails or comes back empty while the store holds some of it
// ends the refresh, so the playlist keeps everything it had. It runs in the background with no
// cancel of its own: a cancel_add belongs to the add or edit the user may be running meanwhile.
#include <utility>

#include "app/runtime.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/import.hpp"
#include "commands/store_frame.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {
namespace {

constexpr std::string_view kLiveSection = "TV en vivo";

CommandError empty_section_error(std::string_view section) {
  return CommandError{"el servidor devolvio cero elementos para " + std::string(section) +
                          "; se conserva el contenido anterior",
                      CommandErrorKind::Empty};
}

CommandError failed_section_error(std::string_view section, CommandError error) {
  return CommandError{"no se pudo actualizar " + std::string(section) +
                          "; se conserva el contenido anterior: " + error.message,
                      error.kind};
}

CommandError empty_source_error() {
  return CommandError{"la fuente no devolvio contenido", CommandErrorKind::Empty};
}

// A section's result against what the store holds of it.
template <class Entry>
ImportResult<std::vector<Entry>> guard_refresh_section(ImportResult<std::vector<Entry>> result,
                                                       int64_t stored, std::string_view section) {
  if (result) {
    if (result->empty() && stored > 0) return empty_section_error(section);
    return result;
  }
  if (stored == 0) return std::vector<Entry>();
  return failed_section_error(section, std::move(result).take_error());
}

// Called from a task. The new content of an Xtream playlist, judged section by section.
asio::awaitable<ImportResult<CatalogueContent>> fetch_refreshed_account(
    AppState& app, const CommandCall& call, const StoredPlaylist& stored) {
  const store::PlaylistSource& source = stored.stamp.source;
  // Never probed again: the stored url as it is.
  XtreamAccount account{xtream::normalize_server_url(source.url), source.username, source.password};
  auto fetching =
      fetch_xtream_content(app, call, std::move(account), ImportRoute{std::nullopt, nullptr});
  auto content = co_await std::move(fetching);
  if (!content) co_return failed_section_error(kLiveSection, std::move(content).take_error());
  if (content->live.empty() && stored.counts.live > 0) co_return empty_section_error(kLiveSection);
  auto movies = guard_refresh_section(std::move(content->movies), stored.counts.movie, "peliculas");
  if (!movies) co_return std::move(movies).take_error();
  auto series = guard_refresh_section(std::move(content->series), stored.counts.series, "series");
  if (!series) co_return std::move(series).take_error();
  co_return CatalogueContent{std::move(content->live), std::move(movies).value(),
                             std::move(series).value()};
}

asio::awaitable<void> refresh_playlist_task(AppState& app, CommandCall call) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto id = args.integer("id");
  if (!id) co_return settle(call, std::move(id).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));

  auto reading = app::run_blocking(app.runtime, "db_job_read_playlist",
                                   [&app, id = *id] { return db_job_read_playlist(app, id); });
  Result<StoredPlaylist> stored = co_await std::move(reading);
  if (!stored)
    co_return reply_command_error(app, call,
                                  CommandError{stored.error(), CommandErrorKind::Internal});

  CatalogueContent content;
  if (stored->stamp.source.kind != "xtream") {
    auto downloading =
        download_entries(app, call, stored->stamp.source.url, ImportRoute{std::nullopt, nullptr});
    auto entries = co_await std::move(downloading);
    if (!entries) co_return reply_command_error(app, call, std::move(entries).take_error());
    content.live = std::move(entries).value();
  } else {
    auto fetching = fetch_refreshed_account(app, call, *stored);
    auto fetched = co_await std::move(fetching);
    if (!fetched) co_return reply_command_error(app, call, std::move(fetched).take_error());
    content = std::move(fetched).value();
  }
  if (content.empty()) co_return reply_command_error(app, call, empty_source_error());

  auto work = [&app, id = *id, stamp = std::move(stored->stamp), content = std::move(content)] {
    return db_job_refresh_playlist(app, id, stamp, content);
  };
  auto saving = app::run_blocking(app.runtime, "db_job_refresh_playlist", std::move(work));
  Status saved = co_await std::move(saving);
  if (!saved)
    co_return reply_command_error(app, call,
                                  CommandError{saved.error(), CommandErrorKind::Internal});
  settle(call, json_null());
}

}  // namespace

void refresh_playlist(AppState& app, CommandCall&& call) {
  app::spawn_task(app.runtime, refresh_playlist_task(app, std::move(call)));
}

}  // namespace lumora::commands
