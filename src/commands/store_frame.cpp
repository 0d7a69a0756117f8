// A store command: its arguments read where it arrives, its job on the blocking pool.
#include "commands/store_frame.hpp"

#include "app/runtime.hpp"

namespace lumora::commands {

void start_store_command(app::AppState& app, app::CommandCall&& call, ReadStoreJob read) {
  // The arguments are read here, where the call arrives, and the job replies from the pool
  // itself: one hop to the pool and one back to the page, with no task between them.
  Args args(call.command, call.body);
  Result<StoreJob> job = read(args, app);
  if (!job) {
    settle(call, std::move(job).take_error());
    return;
  }
  std::shared_ptr<app::DbState> db = app.db;
  if (!db) {
    settle(call, Err(missing_state_error(call.command, "db")));
    return;
  }
  // The guard travels with the job: a job the pool drops unrun still gets its reply.
  auto guard = std::make_shared<ReplyGuard>(call);
  auto work = [db = std::move(db), run = std::move(job->run)]() mutable { return run(*db); };
  auto reply = [call = std::move(call), guard = std::move(guard)](Result<JsonText> outcome) {
    settle(call, outcome);
  };
  app::post_blocking(app.runtime, std::move(job->name), std::move(work), std::move(reply));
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
