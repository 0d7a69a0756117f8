// DbState: the one writing connection of iptv.db behind the one mutex every writer takes, and a
// read connection beside it (WAL), so that reads go on while a long save holds the writer.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "store/database.hpp"

namespace lumora::app {

class DbState {
 public:
  // reader: a second connection to the same file in WAL mode, used by with_reader only.
  explicit DbState(store::Database db, std::optional<store::Database> reader = std::nullopt)
      : db_(std::move(db)), reader_(std::move(reader)) {}
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Blocking pool or a task. Locks the connection, waiting while another holder has it, runs
  // fn(db) and unlocks, also when fn throws. The lock is not re-entrant.
  template <class F>
  decltype(auto) with_db(F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::forward<F>(fn)(db_);
  }

  // Any thread, without the lock (shutdown): reads stop, the running one included, on the read
  // connection too; see Database::interrupt_reads.
  void interrupt_reads() const {
    db_.interrupt_reads();
    if (reader_) reader_->interrupt_reads();
  }

  // Blocking pool. For work that only reads: runs fn(db) on the read connection inside one read
  // transaction, so all its statements see one committed state, without waiting for a holder of
  // with_db. Without a read connection it is with_db. Reads take turns on the read connection.
  template <class F>
  decltype(auto) with_reader(F&& fn) {
    if (!reader_) return with_db(std::forward<F>(fn));
    std::lock_guard<std::mutex> lock(read_mutex_);
    ReadTransaction transaction(*reader_);
    return std::forward<F>(fn)(*reader_);
  }

 private:
  // BEGIN at the start, its end on the way out. A BEGIN that fails leaves each statement its
  // own snapshot, which is what a connection outside a transaction gives anyway.
  class ReadTransaction {
   public:
    explicit ReadTransaction(store::Database& db) : db_(db) {
      began_ = db_.execute_batch("BEGIN").ok();
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction() {
      if (began_ && !db_.is_autocommit() && !db_.execute_batch("COMMIT").ok())
        (void)db_.execute_batch("ROLLBACK");
    }

   private:
    store::Database& db_;
    bool began_ = false;
  };

  std::mutex mutex_;
  store::Database db_;
  std::mutex read_mutex_;
  std::optional<store::Database> reader_;
};

}  // namespace lumora::app
