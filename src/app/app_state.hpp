// The application state that set-up builds: the process-wide values every command reaches
// (the database handle, the vault, the proxy in use, the log, the paths, the cancel flag) and
// the runtime that runs the command tasks.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "app/command_call.hpp"
#include "app/db_state.hpp"
#include "app/main_thread.hpp"
#include "app/runtime.hpp"
#include "diag/log.hpp"
#include "proxy/proxy_state.hpp"
#include "store/password_vault.hpp"

namespace lumora::app {

struct AppState {
  std::filesystem::path data_folder;
  std::filesystem::path log_path;         // set once by set-up
  std::filesystem::path image_cache_dir;  // set once by set-up

  std::shared_ptr<DbState> db;                  // registered as the last step of set-up
  std::shared_ptr<store::PasswordVault> vault;  // the vault with vault_fallback
  std::atomic<bool> import_cancel{false};       // set by cancel_add, cleared when an import starts
  proxy::ProxyState proxy;                      // proxy_config, the proxy in use
  diag::Logger* log = &diag::process_log();     // log_path and log_file

  std::shared_ptr<MainThread> main_thread;
  std::shared_ptr<EventSink> events;

  // Last member: destroyed first, so no task outlives the state it reaches.
  Runtime runtime;
};

}  // namespace lumora::app
