// The frame the import commands' handlers share (add_m3u_url, add_xtream, update_playlist,
// refresh_playlist): the task that reads a command's arguments, runs its import (import/) and
// settles the call with the reply or the code of the error's kind.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include <asio.hpp>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "commands/args.hpp"
#include "commands/error_code.hpp"
#include "common/result.hpp"
#include "import/import.hpp"

namespace lumora::commands {

// An import's work once its arguments are read: the reply's JSON, or the error its kind's code
// answers. Called from the frame's task, which outlives it.
using ImportRun = std::function<asio::awaitable<import::ImportResult<JsonText>>(
    app::AppState& app, const app::CommandCall& call, import::ImportRoute route)>;

// Reads a command's own arguments in order: its run, or the first argument's error.
using ReadImport = Result<ImportRun> (*)(const Args& args);

// Whether an import reports to the page and can be cancelled: an add or edit reads the
// "onProgress" channel and the "importId" after its own arguments and takes its cancel when
// dispatched; a refresh runs in the background without either.
enum class ImportPage : uint8_t { Reported, Background };

// The run of a command's form: run(app, call, form, route) with a copy of the form each time.
template <auto run, class Form>
ImportRun run_of(Form form) {
  return [form = std::move(form)](app::AppState& app, const app::CommandCall& call,
                                  import::ImportRoute route) {
    return run(app, call, form, std::move(route));
  };
}

// Main thread. Starts the command's task and returns at once: its arguments, then the store's
// presence, then its run; the reply settles the call (an error with its kind's code, logged).
void start_import(app::AppState& app, app::CommandCall&& call, ReadImport read, ImportPage page);

// Any thread. Settles call with the code of error's kind (logged for every kind but Cancelled).
void reply_command_error(app::AppState& app, const app::CommandCall& call, CommandError error);

}  // namespace lumora::commands
