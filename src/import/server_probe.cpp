// The server probe of an account the user typed, with its note when the server answers only
// over plain HTTP.
#include <cstdio>
#include <utility>

#include "import/pipeline.hpp"
#include "xtream/xtream.hpp"

namespace lumora::import {

asio::awaitable<ImportResult<std::string>> probe_server(app::AppState& app,
                                                        const app::CommandCall& call,
                                                        std::string server,
                                                        const ImportRoute& route) {
  xtream::CancelHook cancelled;
  if (route.cancel) cancelled = [flag = route.cancel] { return flag->load(); };
  auto resolving = xtream::resolve_server_base(app.proxy, server, std::move(cancelled));
  auto base = co_await std::move(resolving);
  if (!base) co_return std::move(base).take_error();
  if (base->plain_http) {
    const std::string note = "[" + call.command + "] " + server +
                             " no responde por HTTPS: se conecta por HTTP (credenciales en claro)";
    std::fputs((note + "\n").c_str(), stderr);
    app.log->write(note);
  }
  co_return std::move(base->base);
}

}  // namespace lumora::import
