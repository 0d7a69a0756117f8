// The Secret Service vault against a real gnome-keyring-daemon on a private bus, and against
// buses where no service answers.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/vault/secret_service_vault.hpp"
#include "platform/vault/test_keyring.hpp"
#include "support/thread_limit.hpp"

namespace lumora::platform {
namespace {

using lumora::testing::TestKeyring;
using namespace std::string_literals;

// The item form other programs see; written out here again so that a change to it shows.
const SecretSchema kExpectedSchema = {
    "com.lumoracast.app.Credential",
    SECRET_SCHEMA_NONE,
    {
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

// One keyring per process: the session bus cannot change once GLib has connected to it.
TestKeyring& shared_keyring() {
  static TestKeyring keyring;
  static bool started [[maybe_unused]] = keyring.start();
  return keyring;
}

bool keyring_running() {
  return shared_keyring().reason().empty();
}

struct StoredItem {
  std::string path;
  std::string label;
  std::map<std::string, std::string> attributes;
  std::string secret;
};

GHashTable* attribute_table(const std::map<std::string, std::string>& attributes) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [key, value] : attributes) {
    g_hash_table_insert(table, g_strdup(key.c_str()), g_strdup(value.c_str()));
  }
  return table;
}

SecretService* test_service() {
  return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
}

// Stores an item of the program's schema the way another program could, bytes as they are.
bool store_item(const std::map<std::string, std::string>& attributes, const std::string& bytes) {
  SecretService* service = test_service();
  if (!service) return false;
  GHashTable* table = attribute_table(attributes);
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  bool stored =
      secret_service_store_sync(service, &kExpectedSchema, table, SECRET_COLLECTION_DEFAULT,
                                "stored by the test", value, nullptr, nullptr);
  secret_value_unref(value);
  g_hash_table_unref(table);
  g_object_unref(service);
  return stored;
}

// Every item of the program's schema with these attributes, secrets loaded.
std::vector<StoredItem> find_items(const std::map<std::string, std::string>& attributes) {
  std::vector<StoredItem> found;
  SecretService* service = test_service();
  if (!service) return found;
  GHashTable* table = attribute_table(attributes);
  GList* items = secret_service_search_sync(
      service, &kExpectedSchema, table,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      nullptr);
  for (GList* node = items; node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    StoredItem entry;
    entry.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    gchar* label = secret_item_get_label(item);
    entry.label = label ? label : "";
    g_free(label);
    GHashTable* item_attributes = secret_item_get_attributes(item);
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, item_attributes);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
      entry.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
    }
    g_hash_table_unref(item_attributes);
    if (SecretValue* secret = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(secret, &length);
      entry.secret.assign(bytes, length);
      secret_value_unref(secret);
    }
    found.push_back(std::move(entry));
  }
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(table);
  g_object_unref(service);
  return found;
}

std::vector<StoredItem> items_with_target(const std::string& name) {
  return find_items({{"target", name + ".Lumoracast"}});
}

class SecretServiceVaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!keyring_running()) GTEST_SKIP() << "no test keyring: " << shared_keyring().reason();
    // A clean collection for each test when they all share one keyring.
    SecretService* service = test_service();
    ASSERT_NE(service, nullptr);
    GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
    secret_service_clear_sync(service, &kExpectedSchema, none, nullptr, nullptr);
    g_hash_table_unref(none);
    g_object_unref(service);
  }

  SecretServiceVault vault;
};

TEST_F(SecretServiceVaultTest, WritesAndReadsTextSecrets) {
  struct Case {
    std::string name;
    std::string secret;
  };
  const Case cases[] = {
      {"playlist-1", "s3cret"},
      {"playlist-2", "contraseña ✓ 🎵"},
      {"proxy-password", "nul\0inside"s},
      {"playlist-4", std::string(1'280, 'x')},
      {"playlist-5", "with spaces and \"quotes\" \n newline"},
      {"playlist-6", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(vault.write(c.name, c.secret));
    EXPECT_EQ(vault.read(c.name), c.secret);
    EXPECT_EQ(items_with_target(c.name).size(), 1u);
  }
  EXPECT_EQ(vault.read("playlist-9"), std::nullopt);
}

TEST_F(SecretServiceVaultTest, StoresTheItemOtherProgramsSee) {
  ASSERT_TRUE(vault.write("playlist-3", "pw"));
  auto items = find_items({{"target", "playlist-3.Lumoracast"}, {"user", "playlist-3"}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "Lumoracast playlist-3");
  EXPECT_EQ(items[0].secret, "pw");
  EXPECT_EQ(items[0].attributes.at("xdg:schema"), "com.lumoracast.app.Credential");
  std::string collection = shared_keyring().default_collection();
  ASSERT_FALSE(collection.empty());
  EXPECT_TRUE(items[0].path.starts_with(collection + "/")) << items[0].path;
}

TEST_F(SecretServiceVaultTest, WriteReplacesEveryItemWithTheTarget) {
  ASSERT_TRUE(store_item({{"target", "playlist-7.Lumoracast"}, {"user", "old-a"}}, "a"));
  ASSERT_TRUE(store_item({{"target", "playlist-7.Lumoracast"}, {"user", "old-b"}}, "b"));
  ASSERT_EQ(items_with_target("playlist-7").size(), 2u);

  for (const char* secret : {"new", "newer"}) {
    SCOPED_TRACE(secret);
    EXPECT_TRUE(vault.write("playlist-7", secret));
    auto items = items_with_target("playlist-7");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes.at("user"), "playlist-7");
    EXPECT_EQ(items[0].secret, secret);
    EXPECT_EQ(vault.read("playlist-7"), secret);
  }
}

TEST_F(SecretServiceVaultTest, ReadFindsAnItemByItsTargetAlone) {
  ASSERT_TRUE(store_item({{"target", "playlist-8.Lumoracast"}, {"user", "someone-else"}}, "other"));
  ASSERT_TRUE(store_item({{"target", "playlist-6.Lumoracast"}}, "no user"));
  EXPECT_EQ(vault.read("playlist-8"), "other");
  EXPECT_EQ(vault.read("playlist-6"), "no user");
  EXPECT_EQ(vault.read("someone-else"), std::nullopt);
}

TEST_F(SecretServiceVaultTest, RemoveDeletesOnlyItsEntryAndIsSilentWithout) {
  ASSERT_TRUE(vault.write("playlist-2", "two"));
  ASSERT_TRUE(vault.write("playlist-20", "twenty"));
  vault.remove("playlist-2");
  EXPECT_EQ(vault.read("playlist-2"), std::nullopt);
  EXPECT_TRUE(items_with_target("playlist-2").empty());
  EXPECT_EQ(vault.read("playlist-20"), "twenty");
  vault.remove("playlist-2");
  vault.remove("never-written");
  EXPECT_EQ(vault.read("playlist-20"), "twenty");
}

TEST_F(SecretServiceVaultTest, StoredBytesThatAreNotUtf8ReadAsAbsent) {
  const std::string cases[] = {"\xff\xfe", "abc\xc3", "\xed\xa0\x80", "\xc0\xaf", "ok\x80"};
  int n = 0;
  for (const std::string& bytes : cases) {
    std::string name = "playlist-" + std::to_string(100 + n++);
    SCOPED_TRACE(name);
    ASSERT_TRUE(store_item({{"target", name + ".Lumoracast"}, {"user", name}}, bytes));
    EXPECT_EQ(vault.read(name), std::nullopt);
    EXPECT_TRUE(vault.write(name, "mended"));
    EXPECT_EQ(vault.read(name), "mended");
  }
}

TEST_F(SecretServiceVaultTest, RefusesWhatCannotFormAnItem) {
  EXPECT_FALSE(vault.write("playlist-1", "\xff"));
  EXPECT_TRUE(items_with_target("playlist-1").empty());
  for (const std::string& name : {"bad\xff"s, "nul\0name"s}) {
    EXPECT_FALSE(vault.write(name, "secret"));
    EXPECT_EQ(vault.read(name), std::nullopt);
    vault.remove(name);
  }
  // The vault still works after refusing.
  EXPECT_TRUE(vault.write("playlist-1", "fine"));
  EXPECT_EQ(vault.read("playlist-1"), "fine");
}

TEST_F(SecretServiceVaultTest, ServesManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 6;
  std::mutex mutex;
  std::vector<std::string> failures;
  auto fail = [&](std::string what) {
    std::lock_guard lock(mutex);
    failures.push_back(std::move(what));
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string own = "thread-" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        std::string secret = own + "/" + std::to_string(round);
        if (!vault.write(own, secret)) fail(own + ": write refused");
        if (vault.read(own) != secret) fail(own + ": read another secret");
        if (!vault.write("shared", secret)) fail(own + ": shared write refused");
        if (!vault.read("shared")) fail(own + ": shared entry missing");
      }
      vault.remove(own);
      if (vault.read(own)) fail(own + ": still there after remove");
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  // Each write deletes and stores as one step: never two items for one target.
  EXPECT_EQ(items_with_target("shared").size(), 1u);
}

TEST_F(SecretServiceVaultTest, GivesUpOnAFrozenServiceAndRecovers) {
  ASSERT_TRUE(vault.write("playlist-1", "before"));
  shared_keyring().freeze_daemon(true);
  bool written = vault.write("playlist-1", "while frozen");
  std::optional<std::string> read = vault.read("playlist-1");
  vault.remove("playlist-1");
  shared_keyring().freeze_daemon(false);
  EXPECT_FALSE(written);
  EXPECT_EQ(read, std::nullopt);
  // The thawed daemon first works through the calls queued while it was frozen; on a loaded
  // machine that can outlast one call's time limit, so recovery gets a few calls.
  bool recovered = false;
  for (int attempt = 0; attempt < 5 && !recovered; ++attempt)
    recovered = vault.write("playlist-1", "after");
  EXPECT_TRUE(recovered);
  EXPECT_EQ(vault.read("playlist-1"), "after");
}

// The death tests below run their statement in a fresh copy of this program, which picks its
// session bus on its own. Each reports what went wrong on stderr and exits 0 when all is well.
class VaultProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[noreturn]] void exit_with(const std::string& failures) {
  if (!failures.empty()) std::fputs(failures.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(failures.empty() ? 0 : 1);
}

// A fresh vault on a bus where nothing answers: refusals, and no call hangs (each is bounded).
std::string refusals_without_service() {
  std::string failures;
  SecretServiceVault vault;
  if (vault.write("playlist-1", "secret")) failures += "write succeeded\n";
  if (vault.read("playlist-1")) failures += "read found a secret\n";
  vault.remove("playlist-1");
  if (vault.write("proxy-password", "again")) failures += "second write succeeded\n";
  return failures;
}

TEST_F(VaultProcessTest, RefusesWhenTheBusIsGone) {
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus", 1);
        exit_with(refusals_without_service());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(VaultProcessTest, RefusesWhenTheBusNeverAnswers) {
  EXPECT_EXIT(
      {
        // A socket that takes connections into its backlog and never says a word.
        std::string path = "/tmp/lumora-silent-bus-" + std::to_string(getpid());
        unlink(path.c_str());
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 16) != 0) {
          exit_with("cannot listen on " + path + "\n");
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
        std::string failures = refusals_without_service();
        unlink(path.c_str());
        exit_with(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// A vault made while no thread can be had (the user's limit of processes reached): every call
// refused, the process going on; with threads to be had again, the next call starts the worker.
std::string refusals_without_a_worker() {
  // 0: as expected; 1: a write succeeded; 2: a read found a secret; 3: the limit could not be
  // raised; 4: the worker did not start afterwards.
  int outcome = lumora::testing::run_with_thread_limit(0, [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus", 1);
    SecretServiceVault vault;
    if (vault.write("playlist-1", "secret")) return 1;
    if (vault.read("playlist-1")) return 2;
    vault.remove("playlist-1");
    const long before = lumora::testing::threads_of_this_process();
    if (!lumora::testing::lift_thread_limit()) return 3;
    if (vault.read("playlist-1")) return 2;
    return lumora::testing::threads_of_this_process() > before ? 0 : 4;
  });
  if (outcome == 0) return "";
  return "a vault without a worker: " + lumora::testing::thread_limit_outcome(outcome) + "\n";
}

TEST_F(VaultProcessTest, AWorkerThatCannotStartRefusesEveryCallWithTheReason) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the child a user of its own";
  EXPECT_EXIT(exit_with(refusals_without_a_worker()), ::testing::ExitedWithCode(0),
              "credential vault: no thread for its worker: Resource temporarily unavailable");
}

// On a keyring of its own, locked after one write: refusals, and no prompt reaches the bus.
std::string refusals_when_locked() {
  std::string failures;
  TestKeyring& keyring = shared_keyring();
  if (!keyring.reason().empty()) return "no keyring in the child: " + keyring.reason() + "\n";
  {
    SecretServiceVault vault;
    if (!vault.write("playlist-1", "before")) failures += "write before locking refused\n";
    if (!keyring.lock_default_collection()) failures += "could not lock the collection\n";
    if (vault.write("playlist-2", "after")) failures += "write into a locked collection\n";
    if (vault.read("playlist-1")) failures += "read from a locked collection\n";
    vault.remove("playlist-1");
    if (vault.write("playlist-1", "replaced")) failures += "replace in a locked collection\n";
  }
  if (keyring.prompt_log().find("member=Prompt") != std::string::npos) {
    failures += "the vault asked for a prompt:\n" + keyring.prompt_log();
  }
  if (!keyring.default_collection_locked()) failures += "the collection got unlocked\n";
  keyring.stop();
  return failures;
}

TEST_F(VaultProcessTest, RefusesALockedCollectionWithoutPrompting) {
  if (!keyring_running()) GTEST_SKIP() << "no test keyring: " << shared_keyring().reason();
  EXPECT_EXIT(exit_with(refusals_when_locked()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumora::platform
