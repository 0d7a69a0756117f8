// Work for the main thread, run in the order it was posted from any thread. Every answer to a
// page (replies, channel messages, events) goes through one queue so that a call's channel
// messages always come before its reply, whichever threads sent them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/main_thread.hpp"

namespace lumora::platform {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  // Appends work and wakes the GLib main loop; never runs it at once. Any thread.
  void post(std::function<void()> work);
  // Drops queued and later work (the shell is going away). Main thread.
  void close();

 private:
  static int drain_source(void* self);
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  bool scheduled_ = false;
  bool closed_ = false;
};

// The back end's MainThread on the GTK loop: work runs in the same queue as the page answers.
class GtkMainThread final : public app::MainThread {
 public:
  // The constructing thread is the main thread.
  explicit GtkMainThread(std::shared_ptr<MainQueue> queue)
      : queue_(std::move(queue)), owner_(std::this_thread::get_id()) {}
  void post(std::function<void()> task) override { queue_->post(std::move(task)); }
  bool is_main_thread() const override { return std::this_thread::get_id() == owner_; }

 private:
  std::shared_ptr<MainQueue> queue_;
  std::thread::id owner_;
};

}  // namespace lumora::platform
