// The task of a store command.
#include "commands/store_frame.hpp"

#include "app/runtime.hpp"

namespace lumora::commands {
namespace {

asio::awaitable<void> store_command_task(app::AppState& app, app::CommandCall call,
                                         ReadStoreJob read) {
  ReplyGuard guard(call);
  Args args(call.command, call.body);
  Result<StoreJob> job = read(args, app);
  if (!job) {
    settle(call, std::move(job).take_error());
    co_return;
  }
  std::shared_ptr<app::DbState> db = app.db;
  if (!db) {
    settle(call, Err(missing_state_error(call.command, "db")));
    co_return;
  }
  // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
  auto work = [db, run = std::move(job->run)]() mutable { return run(*db); };
  auto waiting = app::run_blocking(app.runtime, job->name, std::move(work));
  Result<JsonText> reply = co_await std::move(waiting);
  settle(call, reply);
}

}  // namespace

void start_store_command(app::AppState& app, app::CommandCall&& call, ReadStoreJob read) {
  app::spawn_task(app.runtime, store_command_task(app, std::move(call), read));
}

void settle(const app::CommandCall& call, const Result<JsonText>& reply) {
  if (reply.ok())
    call.resolver->resolve(reply.value());
  else
    call.resolver->reject(json_string(reply.error()));
}

ReplyGuard::~ReplyGuard() {
  if (resolver_ && !resolver_->settled())
    resolver_->reject(json_string("task " + command_ + " was cancelled"));
}

}  // namespace lumora::commands
