// The connection on a file that another program (or another connection) uses at the same time.
#include <chrono>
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

}  // namespace
}  // namespace lumora::store::testing
