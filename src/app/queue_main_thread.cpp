// The queue behind QueueMainThread.
#include "app/queue_main_thread.hpp"

namespace lumora::app {

// Passes tasks from any thread to the owning one through a locked queue, run in posting order.
// Posts and wakes both signal the same condition, on which the loop sleeps once the queue is
// drained and its condition is still false.
void QueueMainThread::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_all();
}

void QueueMainThread::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
  }
  ready_.notify_all();
}

void QueueMainThread::run_pending() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run unlocked, so the task itself may post.
    task();
  }
}

void QueueMainThread::run_until(const std::function<bool()>& done) {
  for (;;) {
    run_pending();
    std::unique_lock<std::mutex> lock(mutex_);
    // Read before done() runs: if a wake during that check moves the count from 4 to 5, the wait
    // returns at once instead of missing it.
    unsigned long seen = wakes_;
    lock.unlock();
    if (done()) return;
    lock.lock();
    ready_.wait(lock, [&] { return !queue_.empty() || wakes_ != seen; });
  }
}

}  // namespace lumora::app
