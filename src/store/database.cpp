// SQLite connection and statement owners; every failure becomes SQLite's own message.
#include "store/database.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <iterator>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "store/search_fold.hpp"

namespace lumora::store {
namespace {

// Another program on the same data folder (a second instance, the headless driver) holds the
// write lock for moments at a time: a statement waits up to this long for it instead of failing
// at once with "database is locked".
constexpr int kBusyTimeoutMs = 5'000;

std::string message_of(sqlite3* db) {
  return sqlite3_errmsg(db);
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

// How many virtual-machine steps a statement takes between two looks at the interrupt.
constexpr int kProgressSteps = 4096;

}  // namespace

struct Database::Interrupt {
  sqlite3* db = nullptr;
  std::atomic<bool> reads{false};
  bool read_only = false;  // a read connection: every statement is a read, transactions too
};

namespace {

// The connection's progress handler: non-zero ends the running statement with SQLITE_INTERRUPT.
// Only a read outside a transaction is ended.
int on_progress(void* data) {
  const auto* interrupt = static_cast<const Database::Interrupt*>(data);
  if (!interrupt->reads.load(std::memory_order_relaxed)) return 0;
  if (interrupt->read_only) return 1;
  sqlite3* db = interrupt->db;
  if (!sqlite3_get_autocommit(db)) return 0;
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt;
       stmt = sqlite3_next_stmt(db, stmt)) {
    if (sqlite3_stmt_busy(stmt) && !sqlite3_stmt_readonly(stmt)) return 0;
  }
  return 1;
}

}  // namespace

// Ended statements of one connection, the most recently ended last. Bounded: the store's
// queries are a few dozen texts, and one that misses only compiles as before.
struct Database::StatementCache {
  static constexpr size_t kMaxStatements = 32;
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  std::vector<Entry> entries;

  sqlite3_stmt* take(std::string_view sql) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->sql != sql) continue;
      sqlite3_stmt* stmt = it->stmt;
      entries.erase(std::next(it).base());
      return stmt;
    }
    return nullptr;
  }
  void put(std::string sql, sqlite3_stmt* stmt) {
    // Reset, a statement holds no lock and no value of its last run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (entries.size() == kMaxStatements) {
      sqlite3_finalize(entries.front().stmt);
      entries.erase(entries.begin());
    }
    entries.push_back({std::move(sql), stmt});
  }
  void finalize_all() {
    for (Entry& entry : entries) sqlite3_finalize(entry.stmt);
    entries.clear();
  }
};

Database::Database(sqlite3* db, std::unique_ptr<Interrupt> interrupt)
    : db_(db), interrupt_(std::move(interrupt)), statements_(std::make_shared<StatementCache>()) {}

void Database::interrupt_reads() const {
  if (interrupt_) interrupt_->reads.store(true, std::memory_order_relaxed);
}

Result<Database> Database::open(const std::string& path) {
  // The catalogue may hold passwords the vault refused: nobody else may read the file.
  mode_t old_mask = umask(077);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  umask(old_mask);
  if (rc != SQLITE_OK) {
    std::string message = db ? message_of(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Err(message);
  }
  sqlite3_extended_result_codes(db, 0);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  auto interrupt = std::make_unique<Interrupt>();
  interrupt->db = db;
  sqlite3_progress_handler(db, kProgressSteps, on_progress, interrupt.get());
  Database opened(db, std::move(interrupt));
  LUMORA_TRY(register_search_functions(db));
  return opened;
}

Result<Database> Database::open_reader(const std::string& path) {
  auto db = open(path);
  if (!db) return db;
  // A read connection never writes, whatever a caller hands it.
  LUMORA_TRY(db->execute_batch("PRAGMA query_only = 1;"));
  db->interrupt_->read_only = true;
  return db;
}

Result<Database> Database::open_memory() {
  return open(":memory:");
}

Database::Database(Database&& other) noexcept
    : db_(other.db_),
      interrupt_(std::move(other.interrupt_)),
      statements_(std::move(other.statements_)) {
  other.db_ = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    interrupt_ = std::move(other.interrupt_);
    statements_ = std::move(other.statements_);
    other.db_ = nullptr;
  }
  return *this;
}

// The connection goes before the state its progress handler reads.
Database::~Database() {
  close();
}

// A statement still held elsewhere finalizes itself later; SQLite closes the connection then.
void Database::close() {
  if (statements_) statements_->finalize_all();
  statements_.reset();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Status Database::execute_batch(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : message_of(db_);
    sqlite3_free(message);
    return Err(error);
  }
  return Ok();
}

Result<Statement> Database::prepare(std::string_view sql) {
  if (sqlite3_stmt* ended = statements_ ? statements_->take(sql) : nullptr)
    return Statement(db_, ended, statements_, std::string(sql));
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    return Err(message_of(db_));
  }
  if (stmt == nullptr) return Err("Statement is empty");
  return Statement(db_, stmt, statements_, std::string(sql));
}

int64_t Database::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_);
}
int64_t Database::changes() const {
  return sqlite3_changes64(db_);
}
bool Database::is_autocommit() const {
  return sqlite3_get_autocommit(db_) != 0;
}
std::string Database::last_error() const {
  return message_of(db_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(other.stmt_),
      cache_(std::move(other.cache_)),
      sql_(std::move(other.sql_)) {
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    db_ = other.db_;
    stmt_ = other.stmt_;
    cache_ = std::move(other.cache_);
    sql_ = std::move(other.sql_);
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  release();
}

void Statement::release() {
  if (!stmt_) return;
  if (auto cache = cache_.lock())
    cache->put(std::move(sql_), stmt_);
  else
    sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

int Statement::parameter_count() const {
  return sqlite3_bind_parameter_count(stmt_);
}

Status Statement::check_bind(int rc, int index) const {
  if (rc == SQLITE_OK) return Ok();
  if (rc == SQLITE_RANGE) return Err(fmt::format("Invalid parameter index: {}", index));
  return Err(message_of(db_));
}

Status Statement::bind(int index, int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value), index);
}

Status Statement::bind(int index, std::string_view text) {
  return check_bind(
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
      index);
}

Status Statement::bind(int index, OptText text) {
  return text ? bind(index, *text) : bind_null(index);
}

Status Statement::bind(int index, OptInt value) {
  return value ? bind(index, *value) : bind_null(index);
}

Status Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(stmt_, index), index);
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Err(message_of(db_));
}

Status Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::move(row).take_error();
    if (!*row) return Ok();
  }
}

Status Statement::reset() {
  sqlite3_clear_bindings(stmt_);
  if (sqlite3_reset(stmt_) != SQLITE_OK) return Err(message_of(db_));
  return Ok();
}

namespace {

Error column_type_error(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_column_name(stmt, index);
  return Err(fmt::format("Invalid column type {} at index: {}, name: {}",
                         type_name(sqlite3_column_type(stmt, index)), index, name ? name : ""));
}

bool column_in_range(sqlite3_stmt* stmt, int index) {
  return index >= 0 && index < sqlite3_column_count(stmt);
}

Error column_index_error(int index) {
  return Err(fmt::format("Invalid column index: {}", index));
}

}  // namespace

Result<int64_t> Statement::column_int(int index) const {
  if (!column_in_range(stmt_, index)) return column_index_error(index);
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return column_type_error(stmt_, index);
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::string> Statement::column_text(int index) const {
  if (!column_in_range(stmt_, index)) return column_index_error(index);
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return column_type_error(stmt_, index);
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  std::string_view bytes(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
  // Text leaves the store valid: a stray byte from a playlist must not break a JSON reply.
  return common::to_valid_utf8(bytes);
}

Result<std::optional<int64_t>> Statement::column_opt_int(int index) const {
  if (column_in_range(stmt_, index) && sqlite3_column_type(stmt_, index) == SQLITE_NULL)
    return std::optional<int64_t>();
  auto value = column_int(index);
  if (!value) return std::move(value).take_error();
  return std::optional<int64_t>(*value);
}

Result<std::optional<std::string>> Statement::column_opt_text(int index) const {
  if (column_in_range(stmt_, index) && sqlite3_column_type(stmt_, index) == SQLITE_NULL)
    return std::optional<std::string>();
  auto value = column_text(index);
  if (!value) return std::move(value).take_error();
  return std::optional<std::string>(std::move(*value));
}

}  // namespace lumora::store
