// Starting and stopping the task threads, the blocking pool, the fetch and the lookup threads.
#include "app/runtime.hpp"

#include <cstdio>

namespace lumora::app {

Runtime::Runtime(int task_threads, int blocking_threads)
    : work_(asio::make_work_guard(io_)),
      pool_(static_cast<std::size_t>(blocking_threads)),
      fetches_(static_cast<std::size_t>(kFetchThreads)),
      lookups_(static_cast<std::size_t>(kLookupThreads)) {
  threads_.reserve(static_cast<std::size_t>(task_threads));
  for (int i = 0; i < task_threads; ++i) threads_.emplace_back([this] { io_.run(); });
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
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  pool_.join();
  fetches_.stop();
  lookups_.stop();
  fetches_.join();
  lookups_.join();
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
