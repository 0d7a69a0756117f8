// Starting and stopping the task threads, the blocking pool, the fetch and the lookup threads.
#include "app/runtime.hpp"

#include <cstdio>
#include <system_error>

namespace lumora::app {
namespace {

void join_all(std::vector<std::thread>& threads) {
  for (auto& thread : threads) thread.join();
  threads.clear();
}

}  // namespace

Runtime::Runtime(int task_threads, int blocking_threads) : work_(asio::make_work_guard(io_)) {
  try {
    start_threads(task_threads, blocking_threads);
  } catch (const std::system_error& e) {
    started_ = Err(std::string("the runtime could not start its threads: ") + e.what());
    shutdown();
  }
}

void Runtime::start_threads(int task_threads, int blocking_threads) {
  auto start = [](std::vector<std::thread>& threads, int count, auto body) {
    threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads.emplace_back(body);
  };
  start(task_threads_, task_threads, [this] { io_.run(); });
  start(pool_threads_, blocking_threads, [this] { pool_.attach(); });
  start(fetch_threads_, kFetchThreads, [this] { fetches_.attach(); });
  start(lookup_threads_, kLookupThreads, [this] { lookups_.attach(); });
}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  stopping_.store(true);  // fetches in flight end at their next progress check
  work_.reset();
  io_.stop();
  join_all(task_threads_);
  // The pool's own work count ends: its threads leave once what it holds is done.
  pool_.wait();
  join_all(pool_threads_);
  fetches_.stop();
  lookups_.stop();
  join_all(fetch_threads_);
  join_all(lookup_threads_);
}

void spawn_task(Runtime& runtime, asio::awaitable<void> body) {
  asio::co_spawn(runtime.tasks(), std::move(body), [](std::exception_ptr error) {
    // A task replies its own failures; an exception escaping one is a fault of the program.
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "command task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "command task failed\n");
    }
  });
}

std::string job_panicked_text(std::string_view job_name, std::string_view what) {
  return "task " + std::string(job_name) + " panicked with message \"" + std::string(what) + "\"";
}

}  // namespace lumora::app
