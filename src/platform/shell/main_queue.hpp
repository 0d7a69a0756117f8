// Work for the main thread, run in the order it was posted from any thread. Every answer to a
// page (replies, channel messages, events) goes through one queue so that a call's channel
// messages always come before its reply, whichever threads sent them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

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

}  // namespace lumora::platform
