// The vault's refusal and fallback rules and how playlist rows move their passwords into it.
#include <string>

#include "store_fixture.hpp"

namespace lumora::store::testing {
namespace {

// Checks passwords in the places they can live: the row's password column, the backend's entry and
// the copy a vault keeps in memory when the backend refuses a write. Tests plant, remove or refuse
// entries through backend_ directly, then compare what is stored with what the vault or the
// playlist functions read back. playlist_vault_entry(id) names an entry after a row's id alone,
// which is why unknown and reused ids get tests of their own.
std::string repeat(const std::string& unit, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += unit;
  return text;
}

class VaultTest : public StoreTest {
 protected:
  // Tells NULL (nullopt) from an empty string, a difference several tests rely on. A failed query
  // also gives nullopt, but fails the test first.
  std::optional<std::string> column_password(int64_t id) {
    auto stmt = db().prepare("SELECT password FROM playlists WHERE id = ?1");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind(1, id).ok());
    auto value = query_one(*stmt, [](Statement& row) { return row.column_opt_text(0); });
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? *value : std::nullopt;
  }
};

TEST_F(VaultTest, SecretsOverTheUtf16LimitAreRefusedAndKeptInTheFallback) {
  const std::string emoji = "\xF0\x9F\x94\x91";  // U+1F511 takes two UTF-16 units
  // The limit counts UTF-16 units, not bytes: 1,280 are accepted and 1,281 refused. 640 emoji are
  // 2,560 bytes and 640 x 2 = 1,280 units, so they just fit, and one more "a" makes 1,281.
  struct Case {
    std::string secret;
    bool accepted;
  } cases[] = {
      {repeat("a", 1280), true},
      {repeat("a", 1281), false},
      {repeat("\xC3\xA9", 1280), true},  // 2,560 bytes but 1,280 units
      {repeat(emoji, 640), true},
      {repeat(emoji, 640) + "a", false},
      {"bad\xFF", false},  // not text: no entry can be formed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secret.size());
    // A new vault for each case starts without memory copies from the case before, though the
    // backend is shared.
    PasswordVault vault(backend_);
    // Written behind the vault's back so that a refused write has an outdated entry to remove. If
    // it stayed, another vault on this backend would read the old secret.
    ASSERT_TRUE(backend_->write("k", "older secret"));
    EXPECT_EQ(vault.write_vault_entry("k", c.secret), c.accepted);
    // Accepted or not, the older secret is gone from the backend and the new one reads back.
    EXPECT_EQ(backend_->stored("k"), c.accepted ? std::optional(c.secret) : std::nullopt);
    EXPECT_EQ(vault.read_vault_entry("k"), c.secret);
  }
}

TEST_F(VaultTest, ReadWriteDeleteRules) {
  EXPECT_EQ(vault_.read_vault_entry("none"), std::nullopt);

  EXPECT_TRUE(vault_.write_vault_entry("k", "one"));
  EXPECT_TRUE(vault_.write_vault_entry("k", "two"));
  EXPECT_EQ(vault_.read_vault_entry("k"), "two");

  backend_->set_refuse_writes(true);
  // False means only that the backend did not take the secret; this vault can still read it.
  EXPECT_FALSE(vault_.write_vault_entry("refused", "kept in memory"));
  EXPECT_EQ(backend_->stored("refused"), std::nullopt);
  EXPECT_EQ(vault_.read_vault_entry("refused"), "kept in memory");

  // Once the backend takes a secret, the refused one is forgotten: it must not come back
  // when the backend is away later.
  backend_->set_refuse_writes(false);
  EXPECT_TRUE(vault_.write_vault_entry("refused", "stored for real"));
  // Removed directly in the backend, so the vault is not told and the next read would reveal a
  // surviving memory copy.
  backend_->remove("refused");
  EXPECT_EQ(vault_.read_vault_entry("refused"), std::nullopt);
  backend_->set_refuse_writes(true);
  EXPECT_FALSE(vault_.write_vault_entry("refused", "kept in memory"));

  // Deleting a name the backend never had still clears its fallback copy.
  vault_.delete_vault_entry("refused");
  EXPECT_EQ(vault_.read_vault_entry("refused"), std::nullopt);
  vault_.delete_vault_entry("never-written");
  // Writes are still refused at this point, yet the entry must go: refusal does not stop deletion.
  vault_.delete_vault_entry("k");
  EXPECT_EQ(vault_.read_vault_entry("k"), std::nullopt);
}

TEST_F(VaultTest, WithoutABackendEverySecretStaysInMemory) {
  PasswordVault vault(nullptr);
  EXPECT_FALSE(vault.write_vault_entry("k", "s"));
  EXPECT_EQ(vault.read_vault_entry("k"), "s");
  vault.delete_vault_entry("k");
  EXPECT_EQ(vault.read_vault_entry("k"), std::nullopt);
}

TEST_F(VaultTest, MovePasswordClearsTheColumnOnlyWhenTheVaultTookIt) {
  // The first two cases differ only in the backend's refusal. In the third the backend is willing,
  // but 1,281 units exceed the vault's own limit.
  struct Case {
    std::string password;
    bool refuse_writes;
    bool moved;
  } cases[] = {
      {"hunter2", false, true},
      {"hunter2", true, false},
      {repeat("x", 1281), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password.size());
    backend_->set_refuse_writes(c.refuse_writes);
    // Each pass adds another row, so its id and vault entry are separate from those of earlier
    // passes.
    int64_t id = add_playlist("p", PlaylistKind::Xtream, "user", c.password);
    auto moved = db_move_password_to_vault(db(), vault_, id, c.password);
    // A refusal is not an error: the Result is ok and holds false.
    ASSERT_OK(moved);
    EXPECT_EQ(*moved, c.moved);
    EXPECT_EQ(column_password(id), c.moved ? std::nullopt : std::optional(c.password));
    EXPECT_EQ(backend_->stored(playlist_vault_entry(id)),
              c.moved ? std::optional(c.password) : std::nullopt);
    // Wherever the password ended up, column or vault, the playlist source must give the same one.
    auto source = db_get_playlist_source(db(), vault_, id);
    ASSERT_OK(source);
    EXPECT_EQ(source->password, c.password);
  }
}

TEST_F(VaultTest, ResolvePrefersTheColumnThenTheVaultThenNothing) {
  int64_t id = add_playlist("p");
  // Planted after the insert, because adding a playlist drops any entry already stored under its
  // new id.
  ASSERT_TRUE(backend_->write(playlist_vault_entry(id), "from vault"));
  EXPECT_EQ(db_resolve_password(vault_, id, std::string("from column")), "from column");
  // An empty column counts as no password, just like NULL, and falls through to the vault.
  EXPECT_EQ(db_resolve_password(vault_, id, std::string()), "from vault");
  EXPECT_EQ(db_resolve_password(vault_, id, std::nullopt), "from vault");
  backend_->remove(playlist_vault_entry(id));  // removed outside the program
  // With neither place filled the result is an empty string. The entry never passed through
  // vault_, so no memory copy can answer.
  EXPECT_EQ(db_resolve_password(vault_, id, std::nullopt), "");
}

TEST_F(VaultTest, SetUpMovesEveryStoredPassword) {
  int64_t a = add_playlist("a", PlaylistKind::Xtream, "u", "pa");
  // 1,300 units are over the limit, so this password must stay in its column without failing the
  // whole run or holding back the others.
  int64_t b = add_playlist("b", PlaylistKind::Xtream, "u", repeat("y", 1300));
  // An empty password is not moved: the column keeps "" instead of becoming NULL, and no entry is
  // made.
  int64_t c = add_playlist("c", PlaylistKind::Xtream, "u", "");
  ASSERT_OK(db_move_stored_passwords_to_vault(db(), vault_));
  EXPECT_EQ(column_password(a), std::nullopt);
  EXPECT_EQ(backend_->stored(playlist_vault_entry(a)), "pa");
  EXPECT_EQ(column_password(b), repeat("y", 1300));
  EXPECT_EQ(column_password(c), "");
  EXPECT_EQ(backend_->stored(playlist_vault_entry(c)), std::nullopt);
}

TEST_F(VaultTest, UpdatePlacesThePassword) {
  // Every case starts with "old" in the vault and a NULL column. On a refusal the new password
  // goes to the column and the old entry is removed as well, so it cannot outlive the change.
  struct Case {
    const char* label;
    std::optional<std::string> password;
    bool refuse_writes;
    std::optional<std::string> column;
    std::optional<std::string> entry;
    std::string resolved;
  } cases[] = {
      {"accepted", "new", false, std::nullopt, "new", "new"},
      {"refused", "new", true, "new", std::nullopt, "new"},
      {"empty deletes", "", false, std::nullopt, std::nullopt, ""},
      {"absent deletes", std::nullopt, false, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The previous case may have left writes refused, and "old" has to reach the vault before this
    // case's own setting applies.
    backend_->set_refuse_writes(false);
    int64_t id = add_playlist("p", PlaylistKind::Xtream, "u", "old");
    ASSERT_OK(db_move_password_to_vault(db(), vault_, id, "old"));
    backend_->set_refuse_writes(c.refuse_writes);
    ASSERT_OK(db_update_playlist(db(), vault_, id, "renamed", "http://new", "nu",
                                 c.password ? OptText(*c.password) : OptText()));
    EXPECT_EQ(column_password(id), c.column);
    EXPECT_EQ(backend_->stored(playlist_vault_entry(id)), c.entry);
    auto source = db_get_playlist_source(db(), vault_, id);
    ASSERT_OK(source);
    EXPECT_EQ(source->password, c.resolved);
    EXPECT_EQ(source->url, "http://new");
    EXPECT_EQ(source->username, "nu");
  }
}

TEST_F(VaultTest, UpdateOfAnUnknownIdLeavesTheVaultAlone) {
  // An entry written for an id without a row would become the password of the next playlist
  // that gets the id.
  ASSERT_OK(db_update_playlist(db(), vault_, 42, "n", std::nullopt, std::nullopt, "secret"));
  // Both places are checked: the backend, and through the vault a copy that might be held in
  // memory.
  EXPECT_EQ(backend_->stored(playlist_vault_entry(42)), std::nullopt);
  EXPECT_EQ(vault_.read_vault_entry(playlist_vault_entry(42)), std::nullopt);

  ASSERT_TRUE(backend_->write(playlist_vault_entry(43), "someone else's"));
  // For an existing row an empty password deletes the entry; without a row, the entry must
  // survive.
  ASSERT_OK(db_update_playlist(db(), vault_, 43, "n", std::nullopt, std::nullopt, ""));
  EXPECT_EQ(backend_->stored(playlist_vault_entry(43)), "someone else's");
  // Neither update may have inserted a row for its unknown id.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM playlists"), 0);
}

TEST_F(VaultTest, UpdateWhosePasswordMoveFailsLeavesTheRowAsItWas) {
  int64_t id = add_playlist("before", PlaylistKind::Xtream, "u", "old");
  // Fires when a password changes from a value to NULL, which is how the column is cleared once
  // the vault has the secret. A TEMP trigger belongs to this connection, the one the update runs
  // on.
  exec(
      "CREATE TEMP TRIGGER fail_clear BEFORE UPDATE OF password ON playlists "
      "WHEN old.password IS NOT NULL AND new.password IS NULL "
      "BEGIN SELECT RAISE(ABORT, 'clearing refused'); END;");
  // WHERE 0 matches no row, so the row trigger does not fire and "old" stays in the column.
  exec("UPDATE playlists SET password = NULL WHERE 0");  // the trigger is in place
  Status status = db_update_playlist(db(), vault_, id, "after", "http://x", "u2", "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "clearing refused");
  // No transaction may be left open after the failure, or later statements on this connection
  // would join it.
  EXPECT_TRUE(db().is_autocommit());
  auto listed = db_list_playlists(db());
  ASSERT_OK(listed);
  // The new name was part of the same update, so finding "before" shows that the other changes
  // were undone along with the password.
  EXPECT_EQ((*listed)[0].name, "before");
  EXPECT_EQ(column_password(id), "old");
}

TEST_F(VaultTest, NewPlaylistRowDropsAStaleEntryOfItsId) {
  int64_t first = add_playlist("first");
  ASSERT_OK(db_delete_playlist(db(), vault_, first));
  // An entry the delete could not remove (another install, a vault that was away).
  ASSERT_TRUE(backend_->write(playlist_vault_entry(first), "stale"));
  int64_t second = add_playlist("second");
  // The table is empty again, so the id repeats. The test stops if it does not, since the checks
  // below would then prove nothing about reuse.
  ASSERT_EQ(second, first) << "SQLite hands out the id again";
  EXPECT_EQ(backend_->stored(playlist_vault_entry(second)), std::nullopt);
  auto source = db_get_playlist_source(db(), vault_, second);
  ASSERT_OK(source);
  EXPECT_EQ(source->password, "");
}

TEST_F(VaultTest, DeleteRemovesTheEntryAlsoForAnUnknownId) {
  int64_t id = add_playlist("p", PlaylistKind::Xtream, "u", "pw");
  ASSERT_OK(db_move_password_to_vault(db(), vault_, id, "pw"));
  ASSERT_OK(db_delete_playlist(db(), vault_, id));
  EXPECT_EQ(backend_->stored(playlist_vault_entry(id)), std::nullopt);
  // Unlike an update, a delete for an id without a row succeeds and still removes the entry, so
  // nothing waits there for a later playlist with that id.
  ASSERT_TRUE(backend_->write(playlist_vault_entry(99), "x"));
  ASSERT_OK(db_delete_playlist(db(), vault_, 99));
  EXPECT_EQ(backend_->stored(playlist_vault_entry(99)), std::nullopt);
}

}  // namespace
}  // namespace lumora::store::testing
