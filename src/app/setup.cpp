// app_setup, step by step.
#include "app/setup.hpp"

#include <optional>
#include <string>

#include "app/private_folder.hpp"
#include "net/media_client.hpp"
#include "proxy/proxy_store.hpp"
#include "store/store.hpp"

namespace lumora::app {

Result<std::unique_ptr<AppState>> app_setup(SetupEnv env) {
  if (!env.main_thread || !env.vault_backend || !env.data_folder.is_absolute())
    return Err("set-up needs a main thread, a vault and an absolute data folder");
  auto app = std::make_unique<AppState>();
  // A runtime without its threads would leave every command waiting: start-up ends here.
  if (const Status& started = app->runtime.started(); !started) return Err(started.error());
  app->playback.main_thread = std::move(env.main_thread);
  app->playback.events = std::move(env.events);
  app->playback.windows = env.windows;
  app->playback.video_surface = std::move(env.video_surface);
  if (env.log != nullptr) app->log = env.log;

  // 1-2. The data folder (fatal).
  LUMORA_TRY(create_private_folder(env.data_folder));
  app->data_folder = std::move(env.data_folder);

  // 3-6. The log: rotated at 2 MiB, opened for appending, "app start" (never fatal).
  diag::setup_log(*app->log, app->data_folder);
  app->log_path = app->log->path().value_or(app->data_folder / std::string(diag::kLogFileName));

  // 7. The image cache folder (fatal).
  std::filesystem::path cache = app->data_folder / std::string(kImageCacheFolderName);
  LUMORA_TRY(create_private_folder(cache));
  app->image_cache_dir = cache;

  // 8-11. The database, its pragmas and its schema (fatal). A failure closes the connection.
  auto db = store::Database::open((app->data_folder / std::string(kDatabaseFileName)).string());
  if (!db) return std::move(db).take_error();
  LUMORA_TRY(db->execute_batch("PRAGMA journal_mode = 'WAL'; PRAGMA foreign_keys = 'ON';"));
  LUMORA_TRY(store::db_migrate_schema(*db));

  app->vault = std::make_shared<store::PasswordVault>(std::move(env.vault_backend));

  // 12. The stored proxy becomes the proxy in use; absent, unreadable or failing: none. From
  // here on every proxy change empties the cached HTTP clients, which, like the player, follow
  // the desktop's proxy taken out of the environment when no proxy is in use.
  if (env.desktop_proxy) app->proxy.set_desktop_proxy(std::move(*env.desktop_proxy));
  net::register_client_resets(app->proxy);
  proxy::apply_stored_proxy(*db, *app->vault, app->proxy);

  // 13. Passwords still in the playlists table move into the vault; outcomes are ignored.
  (void)store::db_move_stored_passwords_to_vault(*db, *app->vault);

  // 14. DbState: from here on every use of the connection takes its lock. The read connection
  // opens after the schema is current; without it, reads take the writer's lock as well.
  auto reader =
      store::Database::open_reader((app->data_folder / std::string(kDatabaseFileName)).string());
  app->db = std::make_shared<DbState>(
      std::move(db).value(),
      reader ? std::optional<store::Database>(std::move(reader).value()) : std::nullopt);
  return app;
}

}  // namespace lumora::app
