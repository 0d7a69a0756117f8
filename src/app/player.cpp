// Counting the shutdown workers of stopped players.
#include "app/player.hpp"

namespace lumora::app {

std::shared_ptr<void> ShutdownWorkers::enter() {
  {
    std::lock_guard lock(count_->mutex);
    ++count_->running;
  }
  return std::shared_ptr<void>(nullptr, [count = count_](void*) {
    std::lock_guard lock(count->mutex);
    if (--count->running == 0) count->idle.notify_all();
  });
}

bool ShutdownWorkers::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(count_->mutex);
  return count_->idle.wait_for(lock, timeout, [this] { return count_->running == 0; });
}

}  // namespace lumora::app
