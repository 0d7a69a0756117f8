// The application state that set-up builds: the process-wide values every command reaches
// (the database handle, the vault, the proxy in use, the log, the paths, the imports' cancels and
// playback's own state) and the runtime that runs the command tasks.
#pragma once

#include <filesystem>
#include <memory>

#include "app/command_call.hpp"
#include "app/db_state.hpp"
#include "app/import_cancels.hpp"
#include "app/playback_state.hpp"
#include "app/runtime.hpp"
#include "diag/log.hpp"
#include "proxy/proxy_state.hpp"
#include "store/password_vault.hpp"

namespace lumora::app {

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // A read still running (a search) ends first, so the runtime's pool is never held by one.
  ~AppState() {
    if (db) db->interrupt_reads();
    runtime.shutdown();
  }

  std::filesystem::path data_folder;
  std::filesystem::path log_path;         // set once by set-up
  std::filesystem::path image_cache_dir;  // set once by set-up

  std::shared_ptr<DbState> db;                  // registered as the last step of set-up
  std::shared_ptr<store::PasswordVault> vault;  // the vault with vault_fallback
  ImportCancels import_cancels;                 // the cancel of each running add and edit
  proxy::ProxyState proxy;                      // proxy_config, the proxy in use
  diag::Logger* log = &diag::process_log();     // log_path and log_file

  // After proxy: its bridge goes before the proxy it reads.
  PlaybackState playback;

  // Last member: destroyed first, so no task outlives the state it reaches.
  Runtime runtime;
};

}  // namespace lumora::app
