// get_proxy and set_proxy: the proxy settings in the store command frame.
#include <string>

#include "commands/commands.hpp"
#include "commands/store_frame.hpp"
#include "proxy/proxy_config.hpp"
#include "proxy/proxy_store.hpp"

namespace lumora::commands {
namespace {

Result<JsonText> as_is(const JsonText& reply) {
  return reply;
}

}  // namespace

Result<StoreJob> read_get_proxy(const Args&, AppState& app) {
  return store_job(
      "db_job_get_proxy",
      [vault = app.vault](store::Database& db) { return proxy::db_job_get_proxy(db, *vault); },
      as_is);
}

Result<StoreJob> read_set_proxy(const Args& args, AppState& app) {
  LUMORA_ASSIGN(value, args.record("config"));
  auto config = proxy::read_proxy_config(*value);
  if (!config) return args.error("config", config.error());
  // Stored and applied under one hold of the lock, so concurrent calls keep one order.
  return store_job(
      "db_job_set_proxy",
      [vault = app.vault, state = &app.proxy,
       config = std::move(config).value()](store::Database& db) mutable {
        return proxy::db_job_set_proxy(db, *vault, *state, config);
      },
      as_is);
}

}  // namespace lumora::commands
