// The frame of the Xtream detail commands: a task reads "playlistId" and the command's own
// arguments, the playlist's credentials in one blocking job (the store is released before the
// provider is asked), and asks the provider from its own task. Failures before the request
// reply their own text; the provider's reply with the code of their kind (the message goes to
// the log).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <asio.hpp>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "commands/args.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "net/command_error.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {

// A playlist's account as a detail request needs it.
struct DetailAccount {
  xtream::ClientPtr client;
  std::string server;  // normalized
  std::string username;
  std::string password;
};

// The provider's reply as the command's JSON, or the provider's failure.
using DetailReply = Result<JsonText, net::CommandError>;

// A detail command's own part, read from its arguments: ask the account (called from the task;
// empty when the arguments leave nothing to ask), or unasked, the reply when there is nothing
// to ask or the playlist has no Xtream account.
struct XtreamDetail {
  std::function<asio::awaitable<DetailReply>(DetailAccount account)> ask;
  Result<JsonText> unasked;
};

// Reads a detail command's own arguments, or gives the first argument's error.
using ReadXtreamDetail = Result<XtreamDetail> (*)(const Args& args);

// Main thread. Starts the command's task on the runtime and returns at once; the task replies.
void start_xtream_detail(app::AppState& app, app::CommandCall&& call, ReadXtreamDetail read);

// Called from a task. The reply of request: the JSON write makes of its value, or its failure.
template <class T, class Write>
asio::awaitable<DetailReply> written_reply(asio::awaitable<xtream::XtreamResult<T>> request,
                                           Write write) {
  xtream::XtreamResult<T> outcome = co_await std::move(request);
  if (!outcome) co_return std::move(outcome).take_error();
  co_return write(*outcome);
}

// The ask of a detail: fetch(client, server, username, password, extra...) of the account, its
// value written by write.
template <auto fetch, auto write, class... Extra>
std::function<asio::awaitable<DetailReply>(DetailAccount)> provider_ask(Extra... extra) {
  return [extra...](DetailAccount account) {
    return written_reply(fetch(std::move(account.client), std::move(account.server),
                               std::move(account.username), std::move(account.password), extra...),
                         write);
  };
}

}  // namespace lumora::commands
