// The connection on a file that another program (or another connection) uses at the same time.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "store_fixture.hpp"

namespace lumora::store::testing {
namespace {

using DatabaseTest = StoreTest;

TEST_F(DatabaseTest, AWriteWaitsForAnotherConnectionsShortTransaction) {
  // Each statement of the second connection, run while the first holds the write lock.
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"insert", "INSERT INTO settings (key, value) VALUES ('second', 'b')"},
      {"immediate_transaction",
       "BEGIN IMMEDIATE; INSERT INTO settings (key, value) VALUES ('second', 'b'); COMMIT;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM settings");
    Database other = open_raw(db_path_);
    exec("BEGIN IMMEDIATE; INSERT INTO settings (key, value) VALUES ('first', 'a');");
    Status second = Ok();
    std::thread writer([&] { second = other.execute_batch(c.sql); });
    // The overlap lasts a fraction of a second: the other connection must wait it out.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    exec("COMMIT");
    writer.join();
    EXPECT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings"), 2);
  }
}

// A read that never ends on its own, one of a bounded number of steps, and a write of as many.
constexpr const char* kEndlessRead =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
constexpr const char* kBoundedRead =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
    "SELECT count(*) FROM c";
constexpr const char* kBoundedWrite =
    "INSERT INTO settings (key, value) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
    "FROM c WHERE x < 20000) SELECT 'k' || x, 'v' FROM c";

// At shutdown a read must not hold the store: the one running ends, and so does every later
// read outside a transaction, while writes and transactions still run to their end.
TEST_F(DatabaseTest, InterruptedReadsEndAndWritesDoNot) {
  Status endless = Ok();
  std::thread reader([&] { endless = db().execute_batch(kEndlessRead); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  db().interrupt_reads();
  reader.join();
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error(), "interrupted");

  struct Case {
    std::string sql;
    bool ends;
  } cases[] = {
      {kBoundedRead, true},
      {kBoundedWrite, false},
      {std::string("BEGIN; ") + kBoundedRead + "; COMMIT;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Status run = db().execute_batch(c.sql);
    EXPECT_EQ(run.ok(), !c.ends) << (run.ok() ? "" : run.error());
  }
  exec("BEGIN");  // counting 20,000 rows is a read of its own
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings WHERE key LIKE 'k%'"), 20000);
  exec("COMMIT");
}

// The read connection sees what the writer committed, not its open transaction, and never writes.
TEST_F(DatabaseTest, AReadConnectionSeesCommittedRowsAndRefusesWrites) {
  auto reader = Database::open_reader(db_path_.string());
  ASSERT_TRUE(reader.ok()) << reader.error();
  auto count = [&] {
    auto stmt = reader->prepare("SELECT COUNT(*) FROM settings");
    if (!stmt) return int64_t{-1};
    auto value = query_one(*stmt, [](Statement& row) { return row.column_int(0); });
    return value ? *value : int64_t{-1};
  };
  exec("DELETE FROM settings; INSERT INTO settings (key, value) VALUES ('one', '1');");
  EXPECT_EQ(count(), 1);
  exec("BEGIN IMMEDIATE; INSERT INTO settings (key, value) VALUES ('two', '2');");
  EXPECT_EQ(count(), 1);
  exec("COMMIT");
  EXPECT_EQ(count(), 2);
  EXPECT_FALSE(reader->execute_batch("INSERT INTO settings (key, value) VALUES ('x', 'y')").ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings"), 2);
}

// An ended statement is handed out again for the same text: reset, so it holds no snapshot of
// the file, and unbound; two of one text may run at once, and one may outlive its connection.
TEST_F(DatabaseTest, AnEndedStatementComesBackResetAndUnbound) {
  auto reader = Database::open_reader(db_path_.string());
  ASSERT_TRUE(reader.ok()) << reader.error();
  exec("DELETE FROM settings; INSERT INTO settings (key, value) VALUES ('a', '1'), ('b', '2');");
  const std::string keys = "SELECT key FROM settings WHERE value >= ?1 ORDER BY key";
  {
    auto stmt = reader->prepare(keys);
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(stmt->bind(1, std::string_view("1")).ok());
    ASSERT_TRUE(*stmt->step());  // left in the middle of its rows
  }
  exec("INSERT INTO settings (key, value) VALUES ('c', '3')");
  auto count = reader->prepare("SELECT COUNT(*) FROM settings");
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*query_one(*count, [](Statement& row) { return row.column_int(0); }), 3);

  auto again = reader->prepare(keys);
  ASSERT_TRUE(again.ok());
  auto rows = again->step();  // NULL for the unbound parameter: no row compares
  ASSERT_TRUE(rows.ok());
  EXPECT_FALSE(*rows);
  auto beside = reader->prepare(keys);
  ASSERT_TRUE(beside.ok());
  ASSERT_TRUE(again->reset().ok());
  ASSERT_TRUE(again->bind(1, std::string_view("2")).ok());
  ASSERT_TRUE(beside->bind(1, std::string_view("3")).ok());
  ASSERT_TRUE(*again->step());
  ASSERT_TRUE(*beside->step());
  EXPECT_EQ(*again->column_text(0), "b");
  EXPECT_EQ(*beside->column_text(0), "c");

  std::optional<Statement> outliving;
  {
    auto memory = Database::open_memory();
    ASSERT_TRUE(memory.ok());
    auto stmt = memory->prepare("SELECT 1");
    ASSERT_TRUE(stmt.ok());
    outliving.emplace(std::move(*stmt));
  }
  outliving.reset();
}

}  // namespace
}  // namespace lumora::store::testing
