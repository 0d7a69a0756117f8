// The queue drains in one GLib idle source at default priority.
#include "platform/shell/main_queue.hpp"

#include <glib.h>

namespace lumora::platform {

void MainQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  pending_.push_back(std::move(work));
  if (scheduled_) return;
  scheduled_ = true;
  // The source keeps the queue alive until it has run.
  auto* keep = new std::shared_ptr<MainQueue>(shared_from_this());
  g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain_source, keep,
                  [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
}

void MainQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
}

int MainQueue::drain_source(void* self) {
  (*static_cast<std::shared_ptr<MainQueue>*>(self))->drain();
  return G_SOURCE_REMOVE;
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    scheduled_ = false;
  }
  // Work posted while this batch runs lands in a new batch, after it.
  for (auto& work : batch) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
    }
    work();
  }
}

}  // namespace lumora::platform
