// The connection on a file that another program (or another connection) uses at the same time.
#include <chrono>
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

}  // namespace
}  // namespace lumora::store::testing
