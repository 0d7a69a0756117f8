#include "app/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "app/own_thread.hpp"
#include "app/queue_main_thread.hpp"
#include "commands/recording_call.hpp"
#include "commands/store_frame.hpp"
#include "support/thread_limit.hpp"
#include "support/unprivileged.hpp"

namespace lumora::app {
namespace {

using testing::make_call;
using testing::TestApp;

// A store command whose job throws while it holds the connection.
Result<commands::StoreJob> read_throwing(const commands::Args&, AppState&) {
  return commands::store_job_null(
      "db_job_explode", [](store::Database&) -> Status { throw std::runtime_error("boom"); });
}

TEST(Runtime, AJobThatThrowsRepliesItsErrorAndReleasesTheLock) {
  TestApp t;
  auto call = make_call("explode", Json::object());
  commands::start_store_command(t.app(), std::move(call.call), read_throwing);
  auto reply = call.resolver->wait();
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->error(), "task db_job_explode panicked with message \"boom\"");
  // No poisoning: the next store command runs normally.
  EXPECT_EQ(t.call("content_counts", Json::object()).json,
            R"({"live":0,"movie":0,"series":0,"playlists":0})");
  bool locked = t.app().db->with_db([](store::Database&) { return true; });
  EXPECT_TRUE(locked);
}

// A task that reports when it waits for its job, then replies what the job gives.
asio::awaitable<void> waiting_task(Runtime& runtime, CommandCall call,
                                   std::shared_ptr<std::promise<void>> waiting,
                                   std::shared_future<void> release) {
  commands::ReplyGuard guard(call);
  auto job = [release]() -> Result<JsonText> {
    release.wait();
    return json_string("done");
  };
  auto pending = run_blocking(runtime, "db_job_wait", std::move(job));
  waiting->set_value();
  Result<JsonText> reply = co_await std::move(pending);
  commands::settle(call, reply);
}

TEST(Runtime, ATaskStillWaitingAtShutdownRepliesItsCancellation) {
  auto runtime = std::make_unique<Runtime>();
  auto call = make_call("list_playlists", Json::object());
  auto waiting = std::make_shared<std::promise<void>>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  spawn_task(*runtime, waiting_task(*runtime, std::move(call.call), waiting, released));
  waiting->get_future().wait();
  // Stop the task threads while the job still runs, then let the job end.
  std::thread stopper([&] { runtime->shutdown(); });
  while (!runtime->tasks().context().stopped()) std::this_thread::yield();
  release.set_value();
  stopper.join();
  EXPECT_FALSE(call.resolver->now().has_value());  // the task never resumed
  runtime.reset();                                 // the suspended task goes with the runtime
  auto reply = call.resolver->now();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(), "task list_playlists was cancelled");
  EXPECT_EQ(call.resolver->deliveries(), 1);
}

// A store command that arrives once the pool has stopped is never run, yet still answered once.
TEST(Runtime, AStoreCommandThePoolNeverRunsRepliesItsCancellation) {
  auto t = std::make_unique<TestApp>();
  t->app().runtime.shutdown();
  auto call = make_call("list_playlists", Json::object());
  ASSERT_TRUE(commands::dispatch_command(t->app(), std::move(call.call)));
  t.reset();
  auto reply = call.resolver->now();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(), "task list_playlists was cancelled");
  EXPECT_EQ(call.resolver->deliveries(), 1);
}

// A task whose work runs on a thread of its own: the work's text, or the failure it gets when no
// thread can be had.
asio::awaitable<void> own_thread_task(std::shared_ptr<std::promise<std::string>> done) {
  auto work = [](Delivery<std::string>&) { return std::string("ran"); };
  auto no_thread = [](const std::string& reason) { return "no thread: " + reason; };
  auto waiting = run_on_own_thread<std::string>(std::move(work), std::move(no_thread));
  std::string outcome = co_await std::move(waiting);
  done->set_value(outcome);
}

// With the user's limit of processes reached, a work that needs a thread of its own fails its
// task with the reason and the program goes on; once threads are to be had again, it runs.
TEST(Runtime, AWorkThatGetsNoThreadFailsItsTaskWithTheReason) {
  // 0: as expected; 1: the limit could not be set; 2: no answer; 3: the task did not get the
  // failure; 4: the work did not run afterwards.
  int outcome = testing::run_as_normal_user([] {
    Runtime runtime(1, 1);
    auto run_once = [&runtime]() -> std::optional<std::string> {
      auto done = std::make_shared<std::promise<std::string>>();
      auto answer = done->get_future();
      spawn_task(runtime, own_thread_task(done));
      if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return std::nullopt;
      return answer.get();
    };
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return 1;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = 1;  // this process alone: no further thread
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return 1;
    std::optional<std::string> without = run_once();
    limit.rlim_cur = before;
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return 1;
    if (!without) return 2;
    if (*without != "no thread: Resource temporarily unavailable") return 3;
    return run_once() == "ran" ? 0 : 4;
  });
  EXPECT_EQ(outcome, 0);
}

// A runtime that cannot start all of its threads, wherever the first one fails (a task thread,
// the blocking pool, the fetch or the lookup threads), says why and ends at once: the threads
// that did start are stopped and joined, and nothing hangs.
TEST(Runtime, AStartThatGetsTooFewThreadsEndsWithItsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the child a user of its own";
  constexpr int kAll = kTaskThreads + kBlockingThreads + kFetchThreads + kLookupThreads;
  // 0: as expected; 1: it started; 2: another reason.
  for (int extra : {0, 2, 4, 9, 12, 17, 20, 25, kAll - 1}) {
    SCOPED_TRACE(extra);
    int outcome = testing::run_with_thread_limit(extra, [] {
      Runtime runtime;
      if (runtime.started()) return 1;
      const std::string& reason = runtime.started().error();
      return reason == "the runtime could not start its threads: Resource temporarily unavailable"
                 ? 0
                 : 2;
    });
    EXPECT_EQ(outcome, 0) << testing::thread_limit_outcome(outcome);
  }
  // With room for all of them it starts and runs a task.
  int outcome = testing::run_with_thread_limit(kAll, [] {
    Runtime runtime;
    if (!runtime.started()) return 1;
    std::promise<void> ran;
    asio::post(runtime.tasks(), [&ran] { ran.set_value(); });
    return ran.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready ? 0 : 2;
  });
  EXPECT_EQ(outcome, 0) << testing::thread_limit_outcome(outcome);
}

TEST(MainThread, RunOnMainThreadRunsAtOnceThereAndWaitsElsewhere) {
  QueueMainThread main;
  EXPECT_EQ(run_on_main_thread(main, [] { return 7; }), 7);  // caller is the main thread
  std::atomic<bool> served{false};
  std::future<int> other = std::async(std::launch::async, [&] {
    EXPECT_FALSE(main.is_main_thread());
    return run_on_main_thread(main, [&] {
      EXPECT_TRUE(main.is_main_thread());
      served = true;
      return 42;
    });
  });
  main.run_until([&] { return served.load(); });
  EXPECT_EQ(other.get(), 42);
}

}  // namespace
}  // namespace lumora::app
