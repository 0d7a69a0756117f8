// MainThread: how other threads hand work to the main thread (the GTK loop in the desktop
// shell, the driver's loop in the headless one), and a rendezvous for work that needs an answer.
#pragma once

#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace lumora::app {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Any thread. Queues task to run on the main thread, after the tasks queued before it.
  virtual void post(std::function<void()> task) = 0;
  // Any thread. True when the caller is the main thread.
  virtual bool is_main_thread() const = 0;
};

// Any thread. Runs task at once when the caller is the main thread, else queues it; never
// waits for a queued task.
inline void post_to_main_thread(MainThread& main, std::function<void()> task) {
  if (main.is_main_thread()) {
    task();
  } else {
    main.post(std::move(task));
  }
}

// Any thread. Runs fn on the main thread and gives back its value: at once when the caller is
// the main thread, else posted and waited for.
template <class F>
std::invoke_result_t<F&> run_on_main_thread(MainThread& main, F fn) {
  using R = std::invoke_result_t<F&>;
  if (main.is_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<R>>();
  std::future<R> result = promise->get_future();
  main.post([promise, fn = std::move(fn)]() mutable {
    if constexpr (std::is_void_v<R>) {
      fn();
      promise->set_value();
    } else {
      promise->set_value(fn());
    }
  });
  return result.get();
}

}  // namespace lumora::app
