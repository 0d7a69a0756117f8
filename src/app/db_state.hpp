// DbState: the one connection of iptv.db behind the one mutex every user of the store takes.
#pragma once

#include <mutex>
#include <utility>

#include "store/database.hpp"

namespace lumora::app {

class DbState {
 public:
  explicit DbState(store::Database db) : db_(std::move(db)) {}
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Blocking pool or a task. Locks the connection, waiting while another holder has it, runs
  // fn(db) and unlocks, also when fn throws. The lock is not re-entrant.
  template <class F>
  decltype(auto) with_db(F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::forward<F>(fn)(db_);
  }

  // Any thread, without the lock (shutdown): reads stop, the running one included; see
  // Database::interrupt_reads.
  void interrupt_reads() const { db_.interrupt_reads(); }

 private:
  std::mutex mutex_;
  store::Database db_;
};

}  // namespace lumora::app
