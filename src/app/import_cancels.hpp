// The cancels of the imports running now: each add and edit gets its own flag when the page's
// call is dispatched, so a cancel reaches the import it was meant for, also one whose task has
// not started yet, and an import that starts later never clears it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::app {

class ImportCancels {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;

  // One import's cancel, registered while the ticket lives.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

    // Any thread. Set once a cancel reached this import; never cleared.
    bool cancelled() const { return flag_ && flag_->load(std::memory_order_relaxed); }
    // The flag itself, for code that asks it without the ticket (it outlives the ticket).
    const Flag& flag() const { return flag_; }

   private:
    friend class ImportCancels;
    ImportCancels* owner_ = nullptr;
    uint64_t serial_ = 0;
    Flag flag_;
  };

  // Main thread, when an add or edit is dispatched. A new cancel, under id when the page gave
  // one.
  Ticket take(std::optional<std::string> id);

  // Main thread (cancel_add). Raises the cancel of every running import with id; without an id,
  // of every running import. Imports taken afterwards are not touched.
  void cancel(const std::optional<std::string>& id);

  // Any thread. How many imports are registered now (tests).
  size_t running() const;

 private:
  struct Entry {
    std::optional<std::string> id;
    Flag flag;
  };
  void release(uint64_t serial);

  mutable std::mutex mutex_;
  uint64_t next_serial_ = 1;
  std::map<uint64_t, Entry> entries_;
};

}  // namespace lumora::app
