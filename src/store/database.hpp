// Thin RAII wrapper over the SQLite C API: one connection, prepared statements with numbered
// parameters, and the access layer's own error texts ("Query returned no rows" and the like).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace lumora::store {

class Statement;

// One open connection. Not thread-safe: the caller serialises every use (the app's DbState lock).
class Database {
 public:
  // Opens path read-write, creating it, with URI names and no SQLite mutex; new files get mode
  // 0600. A statement waits up to a few seconds for another connection's lock on the file, and
  // the connection has the store's SQL functions (search_contains).
  static Result<Database> open(const std::string& path);
  // Opens path as open does, for reads only (writes fail): the read connection beside the writer
  // of a file in WAL mode.
  static Result<Database> open_reader(const std::string& path);
  // Opens a private in-memory database (tests).
  static Result<Database> open_memory();

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  // Runs a batch of statements; stops at the first failure and returns SQLite's message.
  Status execute_batch(std::string_view sql);
  // Prepares one statement; the text after the first statement is ignored. A statement of the
  // same text that has ended is handed out again, reset and unbound, instead of compiling the
  // text anew (a page of a list compiled its query in a tenth of its time).
  Result<Statement> prepare(std::string_view sql);

  int64_t last_insert_rowid() const;
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  int64_t changes() const;
  // True outside any transaction.
  bool is_autocommit() const;
  // SQLite's message for the connection's most recent failure.
  std::string last_error() const;

  // Any thread, also while another one runs a statement (shutdown). From now on a read outside
  // a transaction ends with "interrupted" within a few thousand steps, the one running now
  // included; writes and transactions run to their end, so no save is cut short.
  void interrupt_reads() const;

  sqlite3* raw() const { return db_; }

  struct Interrupt;       // internal to database.cpp
  struct StatementCache;  // internal to database.cpp

 private:
  Database(sqlite3* db, std::unique_ptr<Interrupt> interrupt);
  void close();
  sqlite3* db_ = nullptr;
  std::unique_ptr<Interrupt> interrupt_;        // what the connection's progress handler reads
  std::shared_ptr<StatementCache> statements_;  // ended statements, by their text
};

// A column or parameter value the caller may leave absent (binds NULL).
using OptText = std::optional<std::string_view>;
using OptInt = std::optional<int64_t>;

// One prepared statement. Parameters are numbered from 1 (?1, ?2 ...); columns from 0.
class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  int parameter_count() const;

  Status bind(int index, int64_t value);
  Status bind(int index, std::string_view text);
  Status bind(int index, OptText text);
  Status bind(int index, OptInt value);
  Status bind_null(int index);

  // Advances by one row: true when a row is ready, false at the end, or the failure.
  Result<bool> step();
  // Runs a statement that yields no rows (or ignores them) to its end.
  Status run();
  Status reset();

  // Column readers; a value of another type is an error, as is NULL for a required value.
  Result<int64_t> column_int(int index) const;
  Result<std::string> column_text(int index) const;
  Result<std::optional<int64_t>> column_opt_int(int index) const;
  Result<std::optional<std::string>> column_opt_text(int index) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt, std::weak_ptr<Database::StatementCache> cache,
            std::string sql)
      : db_(db), stmt_(stmt), cache_(std::move(cache)), sql_(std::move(sql)) {}
  Status check_bind(int rc, int index) const;
  // Back to its connection's cache, or finalized when the connection is gone.
  void release();
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  std::weak_ptr<Database::StatementCache> cache_;
  std::string sql_;
};

// Access-layer texts for failures SQLite does not report itself.
inline constexpr std::string_view kNoRowsError = "Query returned no rows";

// Reads the single row of stmt with read_row, failing with kNoRowsError when there is none.
template <class ReadRow>
auto query_one(Statement& stmt, ReadRow read_row) -> decltype(read_row(stmt)) {
  auto has_row = stmt.step();
  if (!has_row) return std::move(has_row).take_error();
  if (!*has_row) return Err(std::string(kNoRowsError));
  return read_row(stmt);
}

}  // namespace lumora::store
