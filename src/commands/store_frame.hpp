// The frame of every store-backed command: the arguments are read where the call arrives, one
// blocking job locks DbState and calls one store operation, and the job settles the call's
// resolver itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "commands/args.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace lumora::commands {

// One blocking job: its name (db_job_<command>) and its work. run locks DbState for the store
// operation only; the reply's JSON text is written after the lock is released.
struct StoreJob {
  std::string name;
  std::function<Result<JsonText>(app::DbState&)> run;
};

// The job name of a command: "db_job_<command>".
inline std::string store_job_name(const Args& args) {
  return "db_job_" + std::string(args.command());
}

// A job of op (Database& -> Result<T>) whose value is written by write (const T& -> JsonText or
// Result<JsonText>).
template <class Op, class Write>
StoreJob store_job(std::string name, Op op, Write write) {
  return StoreJob{
      std::move(name),
      [op = std::move(op), write = std::move(write)](app::DbState& db) mutable -> Result<JsonText> {
        auto value = db.with_db(op);
        if (!value) return std::move(value).take_error();
        return write(*value);
      }};
}

// store_job for an op that only reads: it runs on DbState's read connection, in one read
// transaction, beside a writer that holds the lock (a long save).
template <class Op, class Write>
StoreJob read_job(std::string name, Op op, Write write) {
  return StoreJob{
      std::move(name),
      [op = std::move(op), write = std::move(write)](app::DbState& db) mutable -> Result<JsonText> {
        auto value = db.with_reader(op);
        if (!value) return std::move(value).take_error();
        return write(*value);
      }};
}

// A job of op (Database& -> Status) that replies null.
template <class Op>
StoreJob store_job_null(std::string name, Op op) {
  return StoreJob{std::move(name),
                  [op = std::move(op)](app::DbState& db) mutable -> Result<JsonText> {
                    Status status = db.with_db(op);
                    if (!status) return std::move(status).take_error();
                    return json_null();
                  }};
}

// Reads a command's arguments into its job, or gives the first argument's error.
using ReadStoreJob = Result<StoreJob> (*)(const Args& args, app::AppState& app);

// Main thread. Reads the arguments (an error replies at once), hands the job to the blocking
// pool and returns; the job replies.
void start_store_command(app::AppState& app, app::CommandCall&& call, ReadStoreJob read);

// The handler of a store command with its argument reader read, so that a command-table row
// names the reader alone: store_command<read_...>. Main thread, as start_store_command.
template <ReadStoreJob read>
void store_command(app::AppState& app, app::CommandCall&& call) {
  start_store_command(app, std::move(call), read);
}

// Any thread. Settles call with reply: the JSON text, or the error text as one JSON string.
void settle(const app::CommandCall& call, const Result<JsonText>& reply);

// Settles a call that leaves its task without a reply (the task's frame destroyed at shutdown,
// or an exception): the cancelled-task text. Keep one in every task frame.
class ReplyGuard {
 public:
  explicit ReplyGuard(const app::CommandCall& call)
      : resolver_(call.resolver), command_(call.command) {}
  ReplyGuard(const ReplyGuard&) = delete;
  ReplyGuard& operator=(const ReplyGuard&) = delete;
  ~ReplyGuard();

 private:
  std::shared_ptr<app::Resolver> resolver_;
  std::string command_;
};

}  // namespace lumora::commands
