#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "app/queue_main_thread.hpp"
#include "commands/recording_call.hpp"
#include "store/store.hpp"

namespace lumora::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

class Setup : public ::testing::Test {
 protected:
  fs::path folder() const { return dir_.path() / "data" / "com.lumoracast.app"; }
  fs::path log_file() const { return folder() / "lumoracast.log"; }

  Result<std::unique_ptr<AppState>> run_setup() {
    SetupEnv env;
    env.main_thread = std::make_shared<QueueMainThread>();
    env.vault_backend = backend_;
    env.data_folder = folder();
    logger_ = std::make_unique<diag::Logger>();  // one log per start, as a process has
    env.log = logger_.get();
    return app_setup(std::move(env));
  }

  // A database file at schema version `version` before set-up runs.
  void make_database(int64_t version, bool with_schema_v1) {
    fs::create_directories(folder());
    auto db = store::Database::open((folder() / "iptv.db").string());
    ASSERT_TRUE(db.ok());
    if (with_schema_v1) {
      ASSERT_TRUE(store::db_create_schema_v1(*db).ok());
    }
    ASSERT_TRUE(store::set_schema_version(*db, version).ok());
  }

  static void write_file(const fs::path& path, size_t size) {
    testing::write_file(path, std::string(size, 'x'));
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }

  TempDir dir_;
  std::shared_ptr<store::MemoryVaultBackend> backend_ =
      std::make_shared<store::MemoryVaultBackend>();
  std::unique_ptr<diag::Logger> logger_;
};

TEST_F(Setup, FirstStartCreatesThePrivateFolderLogCacheAndDatabase) {
  auto app = run_setup();
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_TRUE(fs::is_directory(folder() / "img-cache"));
  EXPECT_EQ(mode_of(folder() / "img-cache"), 0700u);
  EXPECT_EQ(mode_of(folder() / "iptv.db"), 0600u);
  EXPECT_EQ(mode_of(log_file()), 0600u);
  EXPECT_EQ((*app)->image_cache_dir, folder() / "img-cache");
  EXPECT_EQ((*app)->log_path, log_file());
  EXPECT_TRUE(std::regex_match(read_file(log_file()), std::regex("[0-9]+ app start\n")));
  ASSERT_TRUE((*app)->db);
  auto state = (*app)->db->with_db([](store::Database& db) {
    auto version = store::read_schema_version(db);
    auto mode = db.prepare("PRAGMA journal_mode");
    auto keys = db.prepare("PRAGMA foreign_keys");
    (void)mode->step();
    (void)keys->step();
    return std::make_tuple(*version, *mode->column_text(0), *keys->column_int(0));
  });
  EXPECT_EQ(state, std::make_tuple(int64_t{3}, std::string("wal"), int64_t{1}));
}

TEST_F(Setup, MigratesByTheStoredVersion) {
  struct Case {
    int64_t version;
    bool schema_v1;
    std::string error;  // empty: set-up succeeds at version 3
  } cases[] = {
      {0, false, ""},
      {-1, false, ""},  // below 0 is treated as 0
      {1, true, ""},
      {2, true, ""},  // a v1 body marked 2 gains step 3 only
      {3, true, ""},  // nothing to do
      {4, false, "la base de datos fue creada por una versión más reciente (esquema 4 > 3)"},
      {42, false, "la base de datos fue creada por una versión más reciente (esquema 42 > 3)"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder());
    make_database(c.version, c.schema_v1);
    auto app = run_setup();
    if (!c.error.empty()) {
      ASSERT_FALSE(app.ok()) << c.version;
      EXPECT_EQ(app.error(), c.error);
      continue;
    }
    ASSERT_TRUE(app.ok()) << c.version << ": " << app.error();
    auto [version, fts, categories] = (*app)->db->with_db([](store::Database& db) {
      auto v = store::read_schema_version(db);
      auto count = [&](const char* name) {
        auto stmt = db.prepare(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") +
                               name + "'");
        (void)stmt->step();
        return *stmt->column_int(0);
      };
      return std::make_tuple(*v, count("channels_fts"), count("idx_channels_category"));
    });
    EXPECT_EQ(version, 3) << c.version;
    EXPECT_EQ(fts, c.version >= 2 ? 0 : 1) << c.version;
    EXPECT_EQ(categories, c.version >= 3 ? 0 : 1) << c.version;
  }
}

TEST_F(Setup, RotatesTheLogAtTwoMebibytes) {
  struct Case {
    size_t size;
    bool rotated;
  } cases[] = {{2'097'151, false}, {2'097'152, true}, {3'000'000, true}};
  for (const Case& c : cases) {
    fs::remove_all(folder());
    fs::create_directories(folder());
    write_file(log_file(), c.size);
    write_file(folder() / "lumoracast.log.1", 10);  // an older generation is replaced
    auto app = run_setup();
    ASSERT_TRUE(app.ok()) << app.error();
    std::string log = read_file(log_file());
    if (c.rotated) {
      EXPECT_EQ(fs::file_size(folder() / "lumoracast.log.1"), c.size);
      EXPECT_TRUE(std::regex_match(log, std::regex("[0-9]+ app start\n"))) << c.size;
    } else {
      EXPECT_EQ(fs::file_size(folder() / "lumoracast.log.1"), 10u);
      EXPECT_EQ(log.size() > c.size, true);
      EXPECT_EQ(log.substr(log.size() - 10), "app start\n");
    }
  }
}

TEST_F(Setup, LogFailuresAreNotFatal) {
  // The older generation's name is taken by a folder: the move fails, the log grows on.
  fs::create_directories(folder() / "lumoracast.log.1");
  write_file(folder() / "lumoracast.log.1" / "keep", 1);
  write_file(log_file(), 2'097'152);
  {
    auto app = run_setup();
    ASSERT_TRUE(app.ok()) << app.error();
    EXPECT_GT(fs::file_size(log_file()), 2'097'152u);
  }
  // The log's own name is a folder: no log this run, set-up goes on.
  fs::remove_all(folder());
  fs::create_directories(log_file());
  auto app = run_setup();
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_TRUE(fs::is_directory(log_file()));
  EXPECT_TRUE((*app)->db);
}

TEST_F(Setup, FatalStepsStopWithTheirText) {
  // The data folder's name is a file.
  fs::create_directories(folder().parent_path());
  write_file(folder(), 1);
  auto blocked = run_setup();
  ASSERT_FALSE(blocked.ok());
  EXPECT_FALSE(blocked.error().empty());

  // The image cache's name is a file.
  fs::remove(folder());
  fs::create_directories(folder());
  write_file(folder() / "img-cache", 1);
  auto no_cache = run_setup();
  ASSERT_FALSE(no_cache.ok());
  EXPECT_FALSE(fs::exists(folder() / "iptv.db"));  // stopped before the database

  // The database's name is a folder.
  fs::remove(folder() / "img-cache");
  fs::create_directories(folder() / "iptv.db");
  auto no_db = run_setup();
  ASSERT_FALSE(no_db.ok());
  EXPECT_FALSE(no_db.error().empty());

  // Not a database at all.
  fs::remove_all(folder() / "iptv.db");
  write_file(folder() / "iptv.db", 4096);
  auto garbage = run_setup();
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error(), "file is not a database");
}

TEST_F(Setup, MovesStoredPasswordsIntoTheVault) {
  make_database(0, false);
  {
    auto app = run_setup();
    ASSERT_TRUE(app.ok());
    (void)(*app)->db->with_db([](store::Database& db) {
      return db.execute_batch(
          "INSERT INTO playlists (id, name, kind, password) VALUES (1, 'a', 'xtream', 'pw1'),"
          "(2, 'b', 'xtream', ''), (3, 'c', 'm3u_url', NULL), (4, 'd', 'xtream', 'pw4');");
    });
  }
  // The next start moves every non-empty password; empty and NULL ones are left alone.
  auto app = run_setup();
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(backend_->stored(store::playlist_vault_entry(1)), "pw1");
  EXPECT_EQ(backend_->stored(store::playlist_vault_entry(4)), "pw4");
  EXPECT_FALSE(backend_->stored(store::playlist_vault_entry(2)).has_value());
  EXPECT_FALSE(backend_->stored(store::playlist_vault_entry(3)).has_value());
  auto columns = (*app)->db->with_db([](store::Database& db) {
    auto stmt = db.prepare("SELECT id, password FROM playlists ORDER BY id");
    std::vector<std::optional<std::string>> passwords;
    while (*stmt->step()) passwords.push_back(*stmt->column_opt_text(1));
    return passwords;
  });
  EXPECT_EQ(columns, (std::vector<std::optional<std::string>>{std::nullopt, "", std::nullopt,
                                                              std::nullopt}));
}

TEST_F(Setup, ARefusedPasswordStaysInItsColumn) {
  make_database(0, false);
  {
    auto app = run_setup();
    ASSERT_TRUE(app.ok());
    (void)(*app)->db->with_db([](store::Database& db) {
      return db.execute_batch(
          "INSERT INTO playlists (id, name, kind, password) VALUES (1, 'a', 'xtream', 'pw1');");
    });
  }
  backend_->set_refuse_writes(true);
  auto app = run_setup();
  ASSERT_TRUE(app.ok());
  auto column = (*app)->db->with_db([](store::Database& db) {
    auto stmt = db.prepare("SELECT password FROM playlists WHERE id = 1");
    (void)stmt->step();
    return *stmt->column_opt_text(0);
  });
  EXPECT_EQ(column, "pw1");
  // The run still knows it (vault_fallback).
  EXPECT_EQ((*app)->vault->read_vault_entry(store::playlist_vault_entry(1)), "pw1");
}

TEST_F(Setup, AppliesAReadableStoredProxyAndIgnoresAnUnreadableOne) {
  struct Case {
    std::string setting;
    bool applied;
  } cases[] = {
      {R"({"enabled":true,"scheme":"http","host":"127.0.0.1","port":3128,"username":"u",)"
       R"("password":"pw"})",
       true},
      {R"({"enabled":true,"scheme":"http","host":"h","host":"h","port":1})", false},  // twice
      {"{not json", false},
      {R"({"enabled":true,"scheme":"http","host":"h","port":70000})", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder());
    make_database(0, false);
    {
      auto db = store::Database::open((folder() / "iptv.db").string());
      ASSERT_TRUE(store::db_create_schema_v1(*db).ok());
      ASSERT_TRUE(store::db_set_setting(*db, "proxy", c.setting).ok());
    }
    auto app = run_setup();
    ASSERT_TRUE(app.ok()) << c.setting << ": " << app.error();
    auto in_use = (*app)->proxy.current();
    EXPECT_EQ(in_use.has_value(), c.applied) << c.setting;
    if (c.applied) {
      EXPECT_EQ(in_use->password, "pw");
      EXPECT_EQ(backend_->stored("proxy-password"), "pw");  // moved out of the setting
      auto setting = (*app)->db->with_db(
          [](store::Database& db) { return *store::db_get_setting(db, "proxy"); });
      EXPECT_EQ(setting.value_or("").find("\"pw\""), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace lumora::app
