// A real iptv.db in a fresh temporary folder, opened the way set-up opens it, with small
// helpers to fill it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"

namespace lumora::store::testing {

// Fails the test with the error text of a failed Result.
#define ASSERT_OK(expr)                                               \
  do {                                                                \
    auto&& assert_ok_result_ = (expr);                                \
    ASSERT_TRUE(assert_ok_result_.ok()) << assert_ok_result_.error(); \
  } while (0)

// Gives each StoreTest test its own migrated database file and a vault over a backend the test can
// reach directly. SetUp makes the folder, opens the file in it and migrates, in that order; the
// helpers then share that one connection through db(), so they work only between SetUp and
// TearDown. Helpers that return a value report failures with EXPECT, because gtest's ASSERT macros
// need a void function.
inline std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumora-store-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// Opens path with the pragmas set-up applies (WAL, foreign keys), without migrating.
inline Database open_raw(const std::filesystem::path& path) {
  auto db = Database::open(path.string());
  EXPECT_TRUE(db.ok()) << db.error();
  // SQLite keeps foreign_keys per connection, so it has to be set on each open, while WAL mode is
  // recorded in the database file.
  auto pragmas = db->execute_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;");
  EXPECT_TRUE(pragmas.ok()) << pragmas.error();
  return std::move(db).value();
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    db_path_ = dir_ / "iptv.db";
    db_.emplace(open_raw(db_path_));
    auto migrated = db_migrate_schema(*db_);
    ASSERT_TRUE(migrated.ok()) << migrated.error();
  }
  void TearDown() override {
    // The connection goes first, so the folder is not deleted under an open database with its WAL
    // files.
    db_.reset();
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal, so a leftover folder cannot fail
    // a test.
    std::filesystem::remove_all(dir_, ignored);
  }

  Database& db() { return *db_; }

  // A given password stays in the row's column; a test that wants it in the vault moves it
  // afterwards.
  int64_t add_playlist(const std::string& name, PlaylistKind kind = PlaylistKind::M3uUrl,
                       std::optional<std::string> username = std::nullopt,
                       std::optional<std::string> password = std::nullopt) {
    auto id = db_insert_playlist(db(), vault_,
                                 NewPlaylist{name, kind, "http://host/list", username, password});
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : -1;
  }

  // One integer from a query, -1 on failure.
  int64_t scalar(const std::string& sql) {
    auto stmt = db().prepare(sql);
    EXPECT_TRUE(stmt.ok()) << stmt.error();
    if (!stmt) return -1;
    auto value = query_one(*stmt, [](Statement& row) { return row.column_int(0); });
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? *value : -1;
  }

  // The ASSERT returns from exec alone; the calling test goes on after a failure.
  void exec(const std::string& sql) {
    auto status = db().execute_batch(sql);
    ASSERT_TRUE(status.ok()) << status.error() << " in " << sql;
  }

  static ChannelIn live(std::string name, std::string url, std::optional<std::string> group = {}) {
    return ChannelIn{std::move(name),  std::move(url), std::nullopt,
                     std::move(group), std::nullopt,   "live"};
  }
  static ChannelIn movie(std::string name, std::string url, std::optional<std::string> group = {}) {
    return ChannelIn{std::move(name),  std::move(url), std::nullopt,
                     std::move(group), std::nullopt,   "movie"};
  }
  static SeriesIn series(int64_t series_id, std::string name,
                         std::optional<std::string> group = {}) {
    return SeriesIn{series_id, std::move(name), std::nullopt, std::move(group)};
  }

  std::filesystem::path dir_;
  std::filesystem::path db_path_;
  std::optional<Database> db_;
  // Declared before vault_ because members are initialised in order and vault_ takes this pointer.
  // Holding it here lets tests plant or inspect entries behind the vault's back.
  std::shared_ptr<MemoryVaultBackend> backend_ = std::make_shared<MemoryVaultBackend>();
  PasswordVault vault_{backend_};
};

}  // namespace lumora::store::testing
