// A MainThread without a GUI loop: tasks wait in a queue until the owning thread runs them
// (the headless driver and tests).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/main_thread.hpp"

namespace lumora::app {

class QueueMainThread final : public MainThread {
 public:
  // The constructing thread becomes the main thread.
  QueueMainThread() : owner_(std::this_thread::get_id()) {}

  void post(std::function<void()> task) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == owner_; }

  // Main thread. Runs the queued tasks (and those they queue) until none is left.
  void run_pending();
  // Main thread. Runs queued tasks as they come until done() is true; done is checked after each
  // task and whenever wake() is called.
  void run_until(const std::function<bool()>& done);
  // Any thread. Wakes run_until to check its condition again.
  void wake();

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  unsigned long wakes_ = 0;
};

}  // namespace lumora::app
