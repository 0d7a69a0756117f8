// get_account_info, get_movie_info, get_series_episodes and get_channel_epg: each reads the
// playlist's credentials in one blocking job, releases the store, and asks the provider from its
// own task. Failures before the request reply their own text; the provider's reply with the code
// of their kind (the message goes to the log).
#include <memory>
#include <optional>
#include <string>

#include "app/runtime.hpp"
#include "commands/command_error.hpp"
#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "net/http_api_client.hpp"
#include "store/store.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {
namespace {

constexpr const char* kNotXtream = "Esta lista no es de tipo Xtream.";

// The playlist's credentials, read under the DbState lock on the blocking pool (a long import
// holding the lock never stalls a task thread), or the store's message.
asio::awaitable<Result<store::XtreamCredentials>> read_credentials(AppState& app,
                                                                   int64_t playlist_id) {
  auto work = [db = app.db, vault = app.vault, playlist_id] {
    return db->with_db([&](store::Database& database) {
      return store::db_get_xtream_credentials(database, *vault, playlist_id);
    });
  };
  auto waiting = app::run_blocking(app.runtime, "db_job_get_xtream_credentials", std::move(work));
  co_return co_await std::move(waiting);
}

bool lacks_account(const store::XtreamCredentials& credentials) {
  return credentials.url.empty() || credentials.username.empty();
}

// The reply of a provider request: the JSON of its value, or the code of its error's kind.
template <class T, class Write>
Result<JsonText> provider_reply(AppState& app, const CommandCall& call,
                                xtream::XtreamResult<T> outcome, Write write) {
  if (!outcome)
    return Err(map_command_error(call.command, std::move(outcome).take_error(), *app.log));
  return write(*outcome);
}

asio::awaitable<void> account_info_task(AppState& app, CommandCall call) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto id = args.integer("playlistId");
  if (!id) co_return settle(call, std::move(id).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));
  auto reading = read_credentials(app, *id);
  auto credentials = co_await std::move(reading);
  if (!credentials) co_return settle(call, std::move(credentials).take_error());
  if (lacks_account(*credentials))
    co_return settle(call, xtream::serialize_account_info(xtream::AccountInfo{}));
  auto request = xtream::fetch_account_info(net::shared_http_client(app.proxy),
                                            xtream::normalize_server_url(credentials->url),
                                            credentials->username, credentials->password);
  auto outcome = co_await std::move(request);
  settle(call, provider_reply(app, call, std::move(outcome), xtream::serialize_account_info));
}

asio::awaitable<void> movie_info_task(AppState& app, CommandCall call) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto id = args.integer("playlistId");
  if (!id) co_return settle(call, std::move(id).take_error());
  auto channel_url = args.text("channelUrl");
  if (!channel_url) co_return settle(call, std::move(channel_url).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));
  auto reading = read_credentials(app, *id);
  auto credentials = co_await std::move(reading);
  if (!credentials) co_return settle(call, std::move(credentials).take_error());
  std::optional<std::string> stream_id = xtream::stream_id_from_url(*channel_url);
  if (lacks_account(*credentials) || !stream_id)
    co_return settle(call, xtream::serialize_movie_info(xtream::MovieInfo{}));
  auto request = xtream::fetch_movie_info(
      net::shared_http_client(app.proxy), xtream::normalize_server_url(credentials->url),
      credentials->username, credentials->password, std::move(*stream_id));
  auto outcome = co_await std::move(request);
  settle(call, provider_reply(app, call, std::move(outcome), xtream::serialize_movie_info));
}

asio::awaitable<void> series_episodes_task(AppState& app, CommandCall call) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto id = args.integer("playlistId");
  if (!id) co_return settle(call, std::move(id).take_error());
  auto series_id = args.integer("seriesId");
  if (!series_id) co_return settle(call, std::move(series_id).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));
  auto reading = read_credentials(app, *id);
  auto credentials = co_await std::move(reading);
  if (!credentials) co_return settle(call, std::move(credentials).take_error());
  if (lacks_account(*credentials)) co_return settle(call, Err(kNotXtream));
  auto request = xtream::fetch_series_episodes(
      net::shared_http_client(app.proxy), xtream::normalize_server_url(credentials->url),
      credentials->username, credentials->password, *series_id);
  auto outcome = co_await std::move(request);
  settle(call, provider_reply(app, call, std::move(outcome), xtream::serialize_series_episodes));
}

asio::awaitable<void> channel_epg_task(AppState& app, CommandCall call) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto id = args.integer("playlistId");
  if (!id) co_return settle(call, std::move(id).take_error());
  auto channel_url = args.text("channelUrl");
  if (!channel_url) co_return settle(call, std::move(channel_url).take_error());
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));
  auto reading = read_credentials(app, *id);
  auto credentials = co_await std::move(reading);
  if (!credentials) co_return settle(call, std::move(credentials).take_error());
  std::optional<std::string> stream_id = xtream::stream_id_from_url(*channel_url);
  if (lacks_account(*credentials) || !stream_id) co_return settle(call, xtream::serialize_epg({}));
  auto request = xtream::fetch_short_epg(
      net::shared_http_client(app.proxy), xtream::normalize_server_url(credentials->url),
      credentials->username, credentials->password, std::move(*stream_id));
  auto outcome = co_await std::move(request);
  settle(call, provider_reply(app, call, std::move(outcome), xtream::serialize_epg));
}

}  // namespace

void get_account_info(AppState& app, CommandCall&& call) {
  app::spawn_task(app.runtime, account_info_task(app, std::move(call)));
}
void get_movie_info(AppState& app, CommandCall&& call) {
  app::spawn_task(app.runtime, movie_info_task(app, std::move(call)));
}
void get_series_episodes(AppState& app, CommandCall&& call) {
  app::spawn_task(app.runtime, series_episodes_task(app, std::move(call)));
}
void get_channel_epg(AppState& app, CommandCall&& call) {
  app::spawn_task(app.runtime, channel_epg_task(app, std::move(call)));
}

}  // namespace lumora::commands
