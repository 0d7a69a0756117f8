// The three catalogue sections of an account in stages, with the cancel points between them and
// the import's bound on each list.
#include <atomic>
#include <utility>

#include "import/pipeline.hpp"
#include "xtream/xtream.hpp"

namespace lumora::import {

// Fetches live, then movies, then series, one after another through one set of provider clients,
// and reports each stage first when the route has a channel. A live failure ends the import. A
// movie or series failure is carried inside the returned content, unless the list ran over its
// limit, which ends the import too.
asio::awaitable<ImportResult<XtreamContent>> fetch_xtream_content(app::AppState& app,
                                                                  const app::CommandCall& call,
                                                                  XtreamAccount account,
                                                                  ImportRoute route) {
  auto stage = [&](std::string_view key) {
    if (route.channel) send_import_progress(call, *route.channel, ImportProgress{std::string(key)});
  };
  const std::string api = xtream::api_address(account.server_base);
  xtream::ProviderClients clients =
      xtream::provider_clients(app.proxy, {kMaxListEntries, too_many_entries_error()});
  // The closure holds its own copy of cancel and loads the flag anew on each call.
  if (route.cancel) clients.cancelled = [cancel = route.cancel] { return cancel->load(); };

  stage(kStageLive);
  auto live_fetch = xtream::fetch_xtream_live(clients, api, account.server_base, account.username,
                                              account.password, *app.log);
  auto live = co_await std::move(live_fetch);
  if (!live) co_return std::move(live).take_error();
  // Catches a cancel set after the live fetch had already succeeded.
  if (route.cancelled()) co_return cancelled_error();

  stage(kStageMovies);
  auto movie_fetch = xtream::fetch_xtream_vod(clients, api, account.server_base, account.username,
                                              account.password, *app.log);
  auto movies = co_await std::move(movie_fetch);
  // Without this test a cancelled movie fetch would pass for an ordinary movie failure and be kept
  // in the result.
  if (!movies && movies.error().kind == CommandErrorKind::Cancelled) co_return cancelled_error();
  if (!movies && movies.error().over_limit) co_return std::move(movies).take_error();
  if (route.cancelled()) co_return cancelled_error();

  stage(kStageSeries);
  // A cancel given from here on has no effect: this import is saved.
  clients.cancelled = nullptr;
  auto series_fetch =
      xtream::fetch_xtream_series(clients, api, account.username, account.password, *app.log);
  auto series = co_await std::move(series_fetch);
  if (!series && series.error().over_limit) co_return std::move(series).take_error();
  // live holds a value here, since its error returned earlier; movies and series may still hold
  // errors.
  co_return XtreamContent{std::move(live).value(), std::move(movies), std::move(series)};
}

}  // namespace lumora::import
