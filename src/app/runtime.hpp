// The asynchronous runtime of command tasks (an io_context on a few threads), the blocking pool
// for store jobs, and the fetch and lookup threads of outside media (images), with the ways work
// moves between them. Store jobs never wait behind a slow server or a slow DNS server.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "common/result.hpp"

namespace lumora::app {

inline constexpr int kTaskThreads = 4;
inline constexpr int kBlockingThreads = 8;
inline constexpr int kFetchThreads = 8;   // at most this many image fetches at once
inline constexpr int kLookupThreads = 8;  // at most this many image host-name lookups at once

class Runtime {
 public:
  // Starts every thread. When one cannot start, those that did are stopped and joined at once
  // and started() says why: a runtime that did not start runs nothing.
  explicit Runtime(int task_threads = kTaskThreads, int blocking_threads = kBlockingThreads);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Stops the runtime: see shutdown().
  ~Runtime();

  // Any thread. The executor command tasks run on.
  asio::io_context::executor_type tasks() { return io_.get_executor(); }
  // Any thread. The pool for blocking work.
  asio::thread_pool& blocking() { return pool_; }
  // Any thread. The fetch threads: a fetch holds one from choosing its client to the end of its
  // cache write; further fetches wait in turn.
  asio::thread_pool& fetches() { return fetches_; }
  // Any thread. The threads of host-name lookups for media hosts.
  asio::thread_pool& lookups() { return lookups_; }
  // Any thread. True from the start of shutdown(); a request given it (HttpRequest::stop) ends.
  const std::atomic<bool>& stopping() const { return stopping_; }
  // Any thread. Ok when every thread started, else the reason the runtime has none.
  const Status& started() const { return started_; }

  // Any thread but a runtime thread. Raises stopping(), stops the task threads, lets the
  // blocking pool finish what it holds, drops the fetches and lookups not yet started, and joins
  // every thread (a lookup under way is waited for): none of them runs once it returns. Tasks
  // still suspended are destroyed with the runtime; each of them replies its cancellation (see
  // spawn_task). Idempotent.
  void shutdown();

 private:
  void start_threads(int task_threads, int blocking_threads);

  asio::io_context io_;  // first: destroyed last, after the threads that use it are gone
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  // The pools are made without threads and served by threads of our own (attached): a pool
  // that starts its own and fails part way joins the started ones while they wait for work,
  // which never ends.
  asio::thread_pool pool_{0};
  asio::thread_pool fetches_{0};
  asio::thread_pool lookups_{0};
  std::vector<std::thread> task_threads_;
  std::vector<std::thread> pool_threads_;
  std::vector<std::thread> fetch_threads_;
  std::vector<std::thread> lookup_threads_;
  std::atomic<bool> stopping_{false};
  bool stopped_ = false;
  Status started_ = Ok();
};

// Any thread. Starts body as a detached task on the runtime; nobody waits for it.
void spawn_task(Runtime& runtime, asio::awaitable<void> body);

// The text of a job that ended by an exception (our form of a panicked join).
std::string job_panicked_text(std::string_view job_name, std::string_view what);

// Runs fn() once on pool and resumes the calling task with its Result. An exception thrown by fn
// is caught there and becomes job_panicked_text; whatever fn holds by RAII (a lock) is released
// on the way out. Called from a task. With g++ 12, build the awaitable as a named local and
// co_await std::move(it): temporaries inside a co_await expression (a lambda, a string) are
// destroyed twice by that compiler.
// fn()'s Result, or job_panicked_text when it throws. The thread fn runs on.
template <class F>
std::invoke_result_t<F&> run_caught(std::string_view job_name, F& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    return Err(job_panicked_text(job_name, e.what()));
  } catch (...) {
    return Err(job_panicked_text(job_name, "unknown exception"));
  }
}

template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_on(asio::thread_pool& pool, std::string job_name,
                                                 F fn) {
  using R = std::invoke_result_t<F&>;
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
      [&pool, job_name = std::move(job_name), fn = std::move(fn)](auto handler) mutable {
        asio::post(pool, [job_name = std::move(job_name), fn = std::move(fn),
                          handler = std::move(handler)]() mutable {
          R outcome = run_caught(job_name, fn);
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor,
                     [handler = std::move(handler), outcome = std::move(outcome)]() mutable {
                       std::move(handler)(std::move(outcome));
                     });
        });
      },
      asio::use_awaitable);
}

// Any thread. Runs fn() once on the blocking pool and hands its Result (or job_panicked_text)
// to done on that thread: one hop there and none back to a task, for work whose reply any
// thread may send. done is not called when the job never runs; whatever the job owns is
// destroyed then, so its owner replies through RAII.
template <class F, class Done>
void post_blocking(Runtime& runtime, std::string job_name, F fn, Done done) {
  asio::post(runtime.blocking(), [job_name = std::move(job_name), fn = std::move(fn),
                                  done = std::move(done)]() mutable {
    auto outcome = run_caught(job_name, fn);
    done(std::move(outcome));
  });
}

// run_on the blocking pool: a store job.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(Runtime& runtime, std::string job_name,
                                                       F fn) {
  return run_on(runtime.blocking(), std::move(job_name), std::move(fn));
}

}  // namespace lumora::app
