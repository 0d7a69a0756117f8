// The task of an Xtream detail command.
#include "commands/xtream_frame.hpp"

#include <utility>

#include "app/runtime.hpp"
#include "commands/error_code.hpp"
#include "commands/store_frame.hpp"
#include "net/http_api_client.hpp"
#include "store/store.hpp"

namespace lumora::commands {
namespace {

// The playlist's credentials, read under the DbState lock on the blocking pool (a long import
// holding the lock never stalls a task thread), or the store's message.
asio::awaitable<Result<store::XtreamCredentials>> read_credentials(app::AppState& app,
                                                                   int64_t playlist_id) {
  // The job captures its own copies of the db and vault pointers and of the id, so it refers to
  // nothing in this coroutine's frame.
  auto work = [db = app.db, vault = app.vault, playlist_id] {
    return db->with_db([&](store::Database& database) {
      return store::db_get_xtream_credentials(database, *vault, playlist_id);
    });
  };
  auto waiting = app::run_blocking(app.runtime, "db_job_get_xtream_credentials", std::move(work));
  co_return co_await std::move(waiting);
}

// An empty password does not count as lacking an account: the provider is still asked.
bool lacks_account(const store::XtreamCredentials& credentials) {
  return credentials.url.empty() || credentials.username.empty();
}

// The call is taken by value so that the coroutine's frame owns it across every suspension; a
// reference would dangle once start_xtream_detail returns.
asio::awaitable<void> detail_task(app::AppState& app, app::CommandCall call,
                                  ReadXtreamDetail read) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  auto id = args.integer("playlistId");
  if (!id) co_return settle(call, std::move(id).take_error());
  // Both argument reads come before the store, so a bad argument costs no blocking job. If both
  // are bad, the playlistId error is the one replied.
  Result<XtreamDetail> detail = read(args);
  if (!detail) co_return settle(call, std::move(detail).take_error());
  // Must precede read_credentials, whose job dereferences db.
  if (!app.db) co_return settle(call, Err(missing_state_error(call.command, "db")));
  auto reading = read_credentials(app, *id);
  auto credentials = co_await std::move(reading);
  if (!credentials) co_return settle(call, std::move(credentials).take_error());
  // Tested only after the credentials are read, so a store error wins even when there is nothing
  // to ask: a movie URL without a stream id still reports it.
  if (lacks_account(*credentials) || !detail->ask) co_return settle(call, detail->unasked);
  DetailAccount account{net::shared_http_client(app.proxy),
                        xtream::normalize_server_url(credentials->url), credentials->username,
                        credentials->password};
  auto asking = detail->ask(std::move(account));
  DetailReply reply = co_await std::move(asking);
  if (!reply)
    co_return settle(call,
                     Err(map_command_error(call.command, std::move(reply).take_error(), *app.log)));
  settle(call, std::move(reply).value());
}

}  // namespace

// The task keeps app by reference, so app must outlive it.
void start_xtream_detail(app::AppState& app, app::CommandCall&& call, ReadXtreamDetail read) {
  app::spawn_task(app.runtime, detail_task(app, std::move(call), read));
}

}  // namespace lumora::commands
