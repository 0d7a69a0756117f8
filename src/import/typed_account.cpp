// An account as the user typed it: its server probed, then its three sections fetched and the
// movies and series judged against what the store holds of them.
#include <utility>

#include "import/pipeline.hpp"
#include "xtream/xtream.hpp"

namespace lumora::import {

asio::awaitable<ImportResult<TypedAccountContent>> fetch_typed_account(
    app::AppState& app, const app::CommandCall& call, std::string server, XtreamAccount account,
    ImportRoute route, store::ContentCounts stored) {
  auto probing = probe_server(app, call, std::move(server), route);
  auto base = co_await std::move(probing);
  if (!base) co_return std::move(base).take_error();
  account.server_base = xtream::normalize_server_url(*base);
  auto fetching = fetch_xtream_content(app, call, std::move(account), route);
  auto content = co_await std::move(fetching);
  if (!content) co_return std::move(content).take_error();
  auto movies = judge_section(app, call, std::move(content->movies), stored.movie, "peliculas");
  if (!movies) co_return std::move(movies).take_error();
  auto series = judge_section(app, call, std::move(content->series), stored.series, "series");
  if (!series) co_return std::move(series).take_error();
  co_return TypedAccountContent{
      std::move(base).value(), CatalogueContent{std::move(content->live), std::move(movies).value(),
                                                std::move(series).value()}};
}

}  // namespace lumora::import
