// The runs of add_m3u_url and add_xtream: a new playlist from an M3U list's address or from a
// provider account, fetched in stages with progress on the call's channel, then saved with its
// content in one transaction.
#include <utility>

#include "app/runtime.hpp"
#include "import/pipeline.hpp"

namespace lumora::import {
namespace {

// Called from a task. Runs save_new_playlist on the blocking pool: the new playlist's summary.
asio::awaitable<ImportResult<JsonText>> save(app::AppState& app, const app::CommandCall& call,
                                             std::string job_name, store::NewPlaylist playlist,
                                             CatalogueContent content) {
  auto work = [&app, command = call.command, playlist = std::move(playlist),
               content = std::move(content)] {
    return save_new_playlist(app, command, playlist, content);
  };
  auto saving = app::run_blocking(app.runtime, std::move(job_name), std::move(work));
  Result<store::PlaylistSummary> summary = co_await std::move(saving);
  if (!summary) co_return CommandError{summary.error(), CommandErrorKind::Internal};
  co_return playlist_summary_response(*summary);
}

}  // namespace

asio::awaitable<ImportResult<JsonText>> add_m3u_url_run(app::AppState& app,
                                                        const app::CommandCall& call,
                                                        store::NewPlaylist playlist,
                                                        ImportRoute route) {
  auto downloading = download_entries(app, call, *playlist.url, route);
  auto entries = co_await std::move(downloading);
  if (!entries) co_return std::move(entries).take_error();
  if (entries->empty())
    co_return CommandError{"la lista M3U no contiene canales", CommandErrorKind::Empty};

  send_import_progress(call, *route.channel, ImportProgress{std::string(kStageSave)});
  CatalogueContent content{std::move(entries).value(), {}, {}};
  auto saving = save(app, call, "db_job_add_m3u_url", std::move(playlist), std::move(content));
  co_return co_await std::move(saving);
}

asio::awaitable<ImportResult<JsonText>> add_xtream_run(app::AppState& app,
                                                       const app::CommandCall& call,
                                                       store::NewPlaylist playlist,
                                                       ImportRoute route) {
  // A new playlist holds nothing yet: a section that failed is left out.
  auto fetching = fetch_typed_account(app, call, *playlist.url,
                                      XtreamAccount{{}, *playlist.username, *playlist.password},
                                      route, store::ContentCounts{});
  auto fetched = co_await std::move(fetching);
  if (!fetched) co_return std::move(fetched).take_error();
  if (fetched->content.empty())
    co_return CommandError{"el servidor no devolvio contenido", CommandErrorKind::Empty};

  send_import_progress(call, *route.channel, ImportProgress{std::string(kStageSave)});
  // The playlist's url: the server as the user gave it until the probe has found its base.
  playlist.url = std::move(fetched->base);
  auto saving =
      save(app, call, "db_job_add_xtream", std::move(playlist), std::move(fetched->content));
  co_return co_await std::move(saving);
}

}  // namespace lumora::import
