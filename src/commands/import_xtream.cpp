// The Xtream road of the imports: the three catalogue sections in stages, with the cancel
// points between them, and an account typed by the user fetched from its probe on.
#include <atomic>
#include <utility>

#include "commands/args.hpp"
#include "commands/import.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {

// Fetches an account's live, movie and series lists one after another, reporting a stage before
// each. The flag of the ticket from take_import_cancel travels in the ImportRoute, and
// fetch_xtream_content heeds it until the series stage begins. A live failure ends the fetch,
// while movie and series failures are handed on inside XtreamContent unless they are over a limit
// or, for movies, a cancel. fetch_typed_account puts the server probe in front and judges those
// two sections afterwards.
CommandError cancelled_error() {
  return CommandError{"alta cancelada", CommandErrorKind::Cancelled};
}

app::ImportCancels::Ticket take_import_cancel(app::AppState& app, const app::CommandCall& call) {
  std::optional<std::string> id;
  const Args args(call.command, call.body);
  // An "importId" that is missing or not a string gives a ticket without an id instead of an
  // error; reporting a badly typed one is left to the command's own reading of its arguments.
  if (const Json* value = args.find(kImportIdArg); value && value->is_string())
    id = string_text(*value);
  return app.import_cancels.take(std::move(id));
}

asio::awaitable<ImportResult<XtreamContent>> fetch_xtream_content(app::AppState& app,
                                                                  const app::CommandCall& call,
                                                                  XtreamAccount account,
                                                                  ImportRoute route) {
  // A route without a channel, as a refresh passes, makes this a no-op.
  auto stage = [&](std::string_view key) {
    if (route.channel) send_import_progress(call, *route.channel, ImportProgress{std::string(key)});
  };
  const std::string api = xtream::api_address(account.server_base);
  xtream::ProviderClients clients = xtream::provider_clients(app.proxy);
  // Without a flag the callback stays unset. With one, the callback holds its own copy of the
  // pointer to it.
  if (route.cancel) clients.cancelled = [cancel = route.cancel] { return cancel->load(); };

  stage(kStageLive);
  auto live_fetch = xtream::fetch_xtream_live(clients, api, account.server_base, account.username,
                                              account.password, *app.log);
  auto live = co_await std::move(live_fetch);
  if (!live) co_return std::move(live).take_error();
  // Catches a cancel that came too late to stop the live fetch, before the movie request starts.
  if (route.cancelled()) co_return cancelled_error();

  stage(kStageMovies);
  auto movie_fetch = xtream::fetch_xtream_vod(clients, api, account.server_base, account.username,
                                              account.password, *app.log);
  auto movies = co_await std::move(movie_fetch);
  // A cancel must end the import here: left inside movies, it would look like a failed section,
  // which the caller may replace with an empty list.
  if (!movies && movies.error().kind == CommandErrorKind::Cancelled) co_return cancelled_error();
  if (!movies && movies.error().over_limit) co_return std::move(movies).take_error();
  if (route.cancelled()) co_return cancelled_error();

  stage(kStageSeries);
  // A cancel given from here on has no effect: this import is saved.
  clients.cancelled = nullptr;
  auto series_fetch =
      xtream::fetch_xtream_series(clients, api, account.username, account.password, *app.log);
  auto series = co_await std::move(series_fetch);
  // There is no check for Cancelled here, since the callback was cleared before this fetch. Other
  // failures stay in series for the caller to judge.
  if (!series && series.error().over_limit) co_return std::move(series).take_error();
  co_return XtreamContent{std::move(live).value(), std::move(movies), std::move(series)};
}

asio::awaitable<ImportResult<TypedAccountContent>> fetch_typed_account(
    app::AppState& app, const app::CommandCall& call, std::string server, XtreamAccount account,
    ImportRoute route, store::ContentCounts stored) {
  auto probing = probe_server(app, call, std::move(server), route);
  auto base = co_await std::move(probing);
  if (!base) co_return std::move(base).take_error();
  // The fetch uses the normalized base, while the result returns the base just as the probe gave
  // it, so base must not be moved yet.
  account.server_base = xtream::normalize_server_url(*base);
  auto fetching = fetch_xtream_content(app, call, std::move(account), route);
  auto content = co_await std::move(fetching);
  if (!content) co_return std::move(content).take_error();
  // Live needs no judging: its failure has already come back as the content's own error.
  auto movies = judge_section(app, call, std::move(content->movies), stored.movie, "peliculas");
  if (!movies) co_return std::move(movies).take_error();
  auto series = judge_section(app, call, std::move(content->series), stored.series, "series");
  if (!series) co_return std::move(series).take_error();
  co_return TypedAccountContent{
      std::move(base).value(), CatalogueContent{std::move(content->live), std::move(movies).value(),
                                                std::move(series).value()}};
}

}  // namespace lumora::commands
