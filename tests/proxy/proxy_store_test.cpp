// The stored proxy in a real iptv.db with an in-memory vault: the setting without its password,
// the move of a password left in the setting, refusals, failed writes, and the two command jobs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proxy/proxy_record.hpp"
#include "proxy/proxy_store.hpp"
#include "store/schema.hpp"
#include "store/settings.hpp"
#include "store/vault.hpp"
#include "support/files.hpp"

namespace lumora::proxy {
namespace {

constexpr const char* kDefaultReply =
    R"({"enabled":false,"scheme":"","host":"","port":0,"username":null,"password":null})";

class ProxyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { reopen(); }

  void reopen() {
    db_.reset();
    auto db = store::Database::open((dir_.path() / "iptv.db").string());
    ASSERT_TRUE(db.ok()) << db.error();
    db_.emplace(std::move(db).value());
    auto migrated = store::db_migrate_schema(*db_);
    ASSERT_TRUE(migrated.ok()) << migrated.error();
  }

  store::Database& db() { return *db_; }

  std::optional<std::string> setting() {
    auto value = store::db_get_setting(db(), "proxy");
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? *value : std::nullopt;
  }
  void put_setting(const std::string& text) {
    auto status = store::db_set_setting(db(), "proxy", text);
    ASSERT_TRUE(status.ok()) << status.error();
  }
  // From now on every write of a setting fails with "disk full"; reads still work.
  void break_setting_writes() {
    auto status = db().execute_batch(
        "CREATE TRIGGER no_insert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END; CREATE TRIGGER no_update BEFORE UPDATE ON settings BEGIN SELECT "
        "RAISE(ABORT, 'disk full'); END;");
    ASSERT_TRUE(status.ok()) << status.error();
  }

  testing::TempDir dir_;
  std::optional<store::Database> db_;
  std::shared_ptr<store::MemoryVaultBackend> backend_ =
      std::make_shared<store::MemoryVaultBackend>();
  store::PasswordVault vault_{backend_};
};

TEST_F(ProxyStoreTest, AbsentOrUnreadableSettingLoadsNothingAndStaysUntouched) {
  auto absent = db_load_proxy_config(db(), vault_);
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_FALSE(*absent);

  for (const std::string text :
       {"not json", R"({"enabled":true,"scheme":"","host":"h","port":70000})",
        R"({"enabled":true,"scheme":"","host":"a","port":1,"host":"b","password":"pw"})",
        R"([true,"socks5","h",1,null])"}) {
    put_setting(text);
    auto loaded = db_load_proxy_config(db(), vault_);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(*loaded) << text;
    EXPECT_EQ(setting(), text);
    EXPECT_FALSE(backend_->stored("proxy-password")) << "nothing moved from an unreadable text";
  }
}

TEST_F(ProxyStoreTest, PasswordLeftInTheSettingMovesIntoTheVault) {
  put_setting(R"({"enabled":true,"scheme":"http","host":" h ","port":3128,"username":"u",)"
              R"("password":"p@ss/%41","note":"kept?"})");
  auto loaded = db_load_proxy_config(db(), vault_);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(*loaded);
  EXPECT_EQ(**loaded, record(true, "http", " h ", 3128, "u", "p@ss/%41"));
  EXPECT_EQ(backend_->stored("proxy-password"), "p@ss/%41");
  EXPECT_EQ(setting(), R"({"enabled":true,"scheme":"http","host":" h ","port":3128,"username":"u",)"
                       R"("password":null})");

  // The next start reads the password back from the vault.
  reopen();
  auto again = db_load_proxy_config(db(), vault_);
  ASSERT_TRUE(again.ok() && *again);
  EXPECT_EQ((*again)->password, "p@ss/%41");
}

TEST_F(ProxyStoreTest, RefusedMoveLeavesTheSettingAndStillReturnsThePassword) {
  backend_->set_refuse_writes(true);
  const std::string text = R"([true,"socks5","h",1080,"u","pw"])";
  put_setting(text);
  auto loaded = db_load_proxy_config(db(), vault_);
  ASSERT_TRUE(loaded.ok() && *loaded);
  EXPECT_EQ((*loaded)->password, "pw");
  EXPECT_EQ(setting(), text);
  EXPECT_FALSE(backend_->stored("proxy-password"));
}

TEST_F(ProxyStoreTest, FailedRewriteAfterTheMoveIsIgnored) {
  put_setting(R"({"enabled":true,"scheme":"","host":"h","port":1,"password":"pw"})");
  break_setting_writes();
  auto loaded = db_load_proxy_config(db(), vault_);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(*loaded);
  EXPECT_EQ((*loaded)->password, "pw");
  EXPECT_EQ(backend_->stored("proxy-password"), "pw");
  EXPECT_EQ(setting(), R"({"enabled":true,"scheme":"","host":"h","port":1,"password":"pw"})");
}

TEST_F(ProxyStoreTest, SettingWithoutPasswordTakesTheVaultsOrNone) {
  put_setting(R"({"enabled":true,"scheme":"","host":"h","port":1,"username":"u","password":""})");
  auto none = db_load_proxy_config(db(), vault_);
  ASSERT_TRUE(none.ok() && *none);
  EXPECT_EQ((*none)->password, std::nullopt);

  ASSERT_TRUE(vault_.write_vault_entry("proxy-password", "from-vault"));
  auto from_vault = db_load_proxy_config(db(), vault_);
  ASSERT_TRUE(from_vault.ok() && *from_vault);
  EXPECT_EQ((*from_vault)->password, "from-vault");
}

TEST_F(ProxyStoreTest, DatabaseReadErrorIsTheResult) {
  ASSERT_TRUE(db().execute_batch("DROP TABLE settings").ok());
  auto loaded = db_load_proxy_config(db(), vault_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "no such table: settings");
  auto reply = db_job_get_proxy(db(), vault_);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "no such table: settings");
}

TEST_F(ProxyStoreTest, StoreKeepsThePasswordOutOfTheSettingWhenTheVaultTakesIt) {
  ASSERT_TRUE(db_store_proxy_config(db(), vault_, record(true, "socks5", "h", 1, "u", "pw")).ok());
  EXPECT_EQ(setting(), R"({"enabled":true,"scheme":"socks5","host":"h","port":1,"username":"u",)"
                       R"("password":null})");
  EXPECT_EQ(backend_->stored("proxy-password"), "pw");

  // No password, or an empty one: the vault entry goes.
  for (const auto& password : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ASSERT_TRUE(vault_.write_vault_entry("proxy-password", "old"));
    ASSERT_TRUE(
        db_store_proxy_config(db(), vault_, record(true, "http", "h", 2, "u", password)).ok());
    EXPECT_FALSE(backend_->stored("proxy-password"));
    EXPECT_EQ(setting(), R"({"enabled":true,"scheme":"http","host":"h","port":2,"username":"u",)"
                         R"("password":null})");
  }
}

TEST_F(ProxyStoreTest, RefusedPasswordIsStoredInTheSettingAndRememberedForTheRun) {
  backend_->set_refuse_writes(true);
  ASSERT_TRUE(db_store_proxy_config(db(), vault_, record(true, "http", "h", 1, "u", "pw")).ok());
  EXPECT_EQ(setting(), R"({"enabled":true,"scheme":"http","host":"h","port":1,"username":"u",)"
                       R"("password":"pw"})");
  EXPECT_EQ(vault_.read_vault_entry("proxy-password"), "pw");
}

TEST_F(ProxyStoreTest, FailedSettingWriteIsTheResultAfterTheVaultStep) {
  break_setting_writes();
  auto stored = db_store_proxy_config(db(), vault_, record(true, "http", "h", 1, "u", "new"));
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "disk full");
  EXPECT_EQ(backend_->stored("proxy-password"), "new");
}

// A ProxyState whose hooks count what set_proxy_config reset.
struct CountingState {
  ProxyState state;
  int bridge_stops = 0;
  int cache_resets = 0;
  CountingState() {
    state.set_bridge_stopper([this] { ++bridge_stops; });
    state.add_cache_reset([this] { ++cache_resets; });
    state.add_cache_reset([this] { ++cache_resets; });
  }
};

TEST_F(ProxyStoreTest, GetProxyRepliesTheDefaultRecordWhenNothingReadableIsStored) {
  auto absent = db_job_get_proxy(db(), vault_);
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_EQ(*absent, kDefaultReply);
  put_setting(R"({"enabled":true,"scheme":"socks5","host":"h","port":70000})");
  auto unreadable = db_job_get_proxy(db(), vault_);
  ASSERT_TRUE(unreadable.ok());
  EXPECT_EQ(*unreadable, kDefaultReply);
}

TEST_F(ProxyStoreTest, SetThenGetCarriesThePasswordThroughTheVault) {
  CountingState counting;
  auto set = db_job_set_proxy(db(), vault_, counting.state,
                              record(true, "socks5", " h ", 1080, "u", "p:w@"));
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(*set, "null");
  EXPECT_EQ(counting.state.current(), record(true, "socks5", " h ", 1080, "u", "p:w@"));
  EXPECT_EQ(setting()->find("p:w@"), std::string::npos);

  auto got = db_job_get_proxy(db(), vault_);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, R"({"enabled":true,"scheme":"socks5","host":" h ","port":1080,"username":"u",)"
                  R"("password":"p:w@"})");

  auto cleared = db_job_set_proxy(db(), vault_, counting.state, record(true, "socks5", "h", 1));
  ASSERT_TRUE(cleared.ok());
  auto after = db_job_get_proxy(db(), vault_);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(*after, R"({"enabled":true,"scheme":"socks5","host":"h","port":1,"username":null,)"
                    R"("password":null})");
  EXPECT_FALSE(backend_->stored("proxy-password"));
}

TEST_F(ProxyStoreTest, SetProxyResetsCachesAndStopsTheBridgeOnlyWhenLeavingSocks) {
  CountingState counting;
  ASSERT_TRUE(db_job_set_proxy(db(), vault_, counting.state, record(true, "socks5", "a", 1)).ok());
  ASSERT_TRUE(db_job_set_proxy(db(), vault_, counting.state, record(true, "", "b", 2)).ok());
  EXPECT_EQ(counting.bridge_stops, 0);
  EXPECT_EQ(counting.cache_resets, 4);
  ASSERT_TRUE(db_job_set_proxy(db(), vault_, counting.state, record(true, "http", "c", 3)).ok());
  EXPECT_EQ(counting.bridge_stops, 1);
  EXPECT_EQ(counting.cache_resets, 6);
}

TEST_F(ProxyStoreTest, FailedSetProxyKeepsTheProxyInUse) {
  CountingState counting;
  ASSERT_TRUE(db_job_set_proxy(db(), vault_, counting.state, record(true, "socks5", "a", 1)).ok());
  break_setting_writes();
  auto failed = db_job_set_proxy(db(), vault_, counting.state, record(true, "http", "b", 2));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "disk full");
  EXPECT_EQ(counting.state.current(), record(true, "socks5", "a", 1));
  EXPECT_EQ(counting.bridge_stops, 0);
  EXPECT_EQ(counting.cache_resets, 2);
}

TEST_F(ProxyStoreTest, SetProxyRefusesAnEnabledRecordNoClientCanUse) {
  CountingState counting;
  ASSERT_TRUE(db_job_set_proxy(db(), vault_, counting.state, record(true, "socks5", "a", 1)).ok());
  const std::optional<std::string> stored = setting();
  struct Case {
    ProxyConfig config;
    std::string error;
  } cases[] = {
      {record(true, "http", "", 8080), "proxy sin host"},
      {record(true, "http", " \t\u3000", 8080), "proxy sin host"},
      {record(true, "", "", 1080, "u", "pw"), "proxy sin host"},
      {record(true, "socks5", "h", 0), "proxy sin puerto"},
      {record(true, "https", "h", 0, "u", "pw"), "proxy sin puerto"},
      {record(true, "ftp", "h", 21), "esquema de proxy no admitido: ftp"},
      {record(true, "SOCKS5", "h", 1080), "esquema de proxy no admitido: SOCKS5"},
      {record(true, "socks", "h", 1080), "esquema de proxy no admitido: socks"},
      {record(true, "http ", "h", 3128), "esquema de proxy no admitido: http "},
      {record(true, "socks6", "", 0), "esquema de proxy no admitido: socks6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto reply = db_job_set_proxy(db(), vault_, counting.state, c.config);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
    EXPECT_EQ(setting(), stored);
    EXPECT_FALSE(backend_->stored("proxy-password"));
    EXPECT_EQ(counting.state.current(), record(true, "socks5", "a", 1));
  }
  EXPECT_EQ(counting.cache_resets, 2) << "only the first, usable record was applied";

  // A disabled record is kept whatever it holds; every scheme a client can use is taken.
  for (const ProxyConfig& usable :
       {record(false, "ftp", "", 0), record(true, "", "h", 1), record(true, "http", "h", 1),
        record(true, "https", "h", 1), record(true, "socks4", "h", 1),
        record(true, "socks4a", "h", 1), record(true, "socks5", " h ", 1),
        record(true, "socks5h", "h", 65535)}) {
    auto reply = db_job_set_proxy(db(), vault_, counting.state, usable);
    EXPECT_TRUE(reply.ok()) << usable.scheme << ": " << reply.error();
    EXPECT_EQ(counting.state.current(), usable);
  }
}

TEST_F(ProxyStoreTest, AnOlderStoredRecordKeepsItsRules) {
  // Saved before records were checked: still read and applied as stored.
  put_setting(R"({"enabled":true,"scheme":"ftp","host":"","port":0})");
  ProxyState state;
  apply_stored_proxy(db(), vault_, state);
  EXPECT_EQ(state.current(), record(true, "ftp", "", 0));
  EXPECT_FALSE(state.proxy_url());
  auto got = db_job_get_proxy(db(), vault_);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, R"({"enabled":true,"scheme":"ftp","host":"","port":0,"username":null,)"
                  R"("password":null})");
}

TEST_F(ProxyStoreTest, SetUpAppliesAReadableStoredRecordOnly) {
  ProxyState empty;
  apply_stored_proxy(db(), vault_, empty);
  EXPECT_FALSE(empty.current());

  put_setting("{broken");
  apply_stored_proxy(db(), vault_, empty);
  EXPECT_FALSE(empty.current());

  put_setting(R"({"enabled":true,"scheme":"http","host":"h","port":8080,"password":"pw"})");
  ProxyState state;
  apply_stored_proxy(db(), vault_, state);
  EXPECT_EQ(state.proxy_url(), "http://h:8080") << "no user name: no user information";
  EXPECT_EQ(state.current(), record(true, "http", "h", 8080, std::nullopt, "pw"));
  EXPECT_EQ(backend_->stored("proxy-password"), "pw");
}

}  // namespace
}  // namespace lumora::proxy
