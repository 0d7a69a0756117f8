// The run of refresh_playlist: a playlist's content fetched again from its stored source and
// replaced in one transaction. A section that fails or comes back empty while the store holds
// some of it ends the refresh, so the playlist keeps everything it had. It runs in the background
// with no cancel of its own: a cancel_add belongs to the add or edit the user may be running
// meanwhile.
#include <utility>

#include "app/runtime.hpp"
#include "import/pipeline.hpp"
#include "xtream/xtream.hpp"

namespace lumora::import {
namespace {

constexpr std::string_view kLiveSection = "TV en vivo";

CommandError empty_section_error(std::string_view section) {
  return CommandError{"el servidor devolvio cero elementos para " + std::string(section) +
                          "; se conserva el contenido anterior",
                      CommandErrorKind::Empty};
}

// A section's result against what the store holds of it: besides the shared rule for a failed
// section, a list that came back empty never replaces a stored one.
template <class Entry>
ImportResult<std::vector<Entry>> guard_refresh_section(app::AppState& app,
                                                       const app::CommandCall& call,
                                                       ImportResult<std::vector<Entry>> result,
                                                       int64_t stored, std::string_view section) {
  if (result && result->empty() && stored > 0) return empty_section_error(section);
  return judge_section(app, call, std::move(result), stored, section);
}

// Called from a task. The new content of an Xtream playlist, judged section by section.
asio::awaitable<ImportResult<CatalogueContent>> fetch_refreshed_account(
    app::AppState& app, const app::CommandCall& call, const StoredPlaylist& stored,
    ImportRoute route) {
  const store::PlaylistSource& source = stored.stamp.source;
  // Never probed again: the stored url as it is.
  XtreamAccount account{xtream::normalize_server_url(source.url), source.username, source.password};
  auto fetching = fetch_xtream_content(app, call, std::move(account), std::move(route));
  auto content = co_await std::move(fetching);
  if (!content && content.error().over_limit) co_return std::move(content).take_error();
  if (!content) co_return failed_section_error(kLiveSection, std::move(content).take_error());
  if (content->live.empty() && stored.counts.live > 0) co_return empty_section_error(kLiveSection);
  auto movies = guard_refresh_section(app, call, std::move(content->movies), stored.counts.movie,
                                      "peliculas");
  if (!movies) co_return std::move(movies).take_error();
  auto series =
      guard_refresh_section(app, call, std::move(content->series), stored.counts.series, "series");
  if (!series) co_return std::move(series).take_error();
  co_return CatalogueContent{std::move(content->live), std::move(movies).value(),
                             std::move(series).value()};
}

}  // namespace

asio::awaitable<ImportResult<JsonText>> refresh_playlist_run(app::AppState& app,
                                                             const app::CommandCall& call,
                                                             int64_t id, ImportRoute route) {
  auto reading = app::run_blocking(app.runtime, "db_job_read_playlist",
                                   [&app, id] { return db_job_read_playlist(app, id); });
  Result<StoredPlaylist> stored = co_await std::move(reading);
  if (!stored) co_return CommandError{stored.error(), CommandErrorKind::Internal};

  CatalogueContent content;
  if (stored->stamp.source.kind != "xtream") {
    auto downloading = download_entries(app, call, stored->stamp.source.url, std::move(route));
    auto entries = co_await std::move(downloading);
    if (!entries) co_return std::move(entries).take_error();
    content.live = std::move(entries).value();
  } else {
    auto fetching = fetch_refreshed_account(app, call, *stored, std::move(route));
    auto fetched = co_await std::move(fetching);
    if (!fetched) co_return std::move(fetched).take_error();
    content = std::move(fetched).value();
  }
  if (content.empty())
    co_return CommandError{"la fuente no devolvio contenido", CommandErrorKind::Empty};

  auto work = [&app, id, stamp = std::move(stored->stamp), content = std::move(content)] {
    return db_job_refresh_playlist(app, id, stamp, content);
  };
  auto saving = app::run_blocking(app.runtime, "db_job_refresh_playlist", std::move(work));
  Status saved = co_await std::move(saving);
  if (!saved) co_return CommandError{saved.error(), CommandErrorKind::Internal};
  co_return json_null();
}

}  // namespace lumora::import
