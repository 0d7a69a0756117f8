// A write transaction on the connection that rolls back unless it was committed, so a save made
// of several store steps lands as a whole or not at all.
#pragma once

#include <utility>

#include "common/result.hpp"
#include "store/database.hpp"

namespace lumora::store {

class Transaction {
 public:
  // DbState held. "BEGIN IMMEDIATE": the write lock is taken now, so the steps inside never
  // fail half-way for another program's lock (the connection's busy wait applies here).
  static Result<Transaction> begin(Database& db) {
    LUMORA_TRY(db.execute_batch("BEGIN IMMEDIATE"));
    return Transaction(db);
  }

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() { rollback(); }

  // "COMMIT"; on failure everything is rolled back and SQLite's message is returned.
  Status commit() {
    if (!db_) return Err("the transaction has ended");
    Status status = db_->execute_batch("COMMIT");
    if (status) db_ = nullptr;
    return status;
  }

 private:
  explicit Transaction(Database& db) : db_(&db) {}

  void rollback() {
    if (db_ && !db_->is_autocommit()) (void)db_->execute_batch("ROLLBACK");
    db_ = nullptr;
  }

  Database* db_ = nullptr;
};

}  // namespace lumora::store
