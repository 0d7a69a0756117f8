// The command dispatcher: the table of every page command and the selection by exact name.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/command_call.hpp"

namespace lumora::commands {

// How a command runs: its body inline on the main thread, a synchronous function on the main
// thread (both reply before dispatch returns), or a task on the runtime (replies later).
enum class Handling { Inline, Function, Task };

using CommandHandler = void (*)(app::AppState& app, app::CommandCall&& call);

struct CommandEntry {
  std::string_view name;
  Handling handling;
  CommandHandler handler;
};

// Only names of these byte lengths can name a command.
inline constexpr size_t kMinCommandNameBytes = 4;
inline constexpr size_t kMaxCommandNameBytes = 22;

// Any thread. Every command of the program.
std::span<const CommandEntry> command_table();

// Any thread. The command named exactly name (bytes, no folding or trimming), or null.
const CommandEntry* find_command(std::string_view name);

// Main thread, once per call. Takes the call over and replies it: a command's reply (before
// returning for inline and function commands, from its task otherwise), for any other name
// command_not_found_error at once, and for a call with an unreadable argument its argument error
// at once. True when the call names a command.
bool dispatch_command(app::AppState& app, app::CommandCall&& call);

// "Command <name> not found".
std::string command_not_found_error(std::string_view name);

// Any thread. Rejects call with command_not_found_error (as one JSON string): the reply of a
// transport that has no application state to dispatch to.
void reject_unknown_command(app::CommandCall& call);

// Playback's place in the program's life, for the shell and the headless driver (its work in
// src/playback, lifecycle.cpp).

// Main thread, once after set-up: the libmpv player factory, the loopback bridge and the hook
// that stops it when the proxy stops being a SOCKS one.
void install_playback(app::AppState& app);
// Main thread, when the last window went and before the state is destroyed: stops the player
// and waits for its threads (playback::kPlayerShutdownBound at most), then stops the bridge.
void shutdown_playback(app::AppState& app);
// Main thread, before a window is destroyed by any path: the video window it holds moves into
// "main" first.
void before_window_destroyed(app::AppState& app, std::string_view label);

}  // namespace lumora::commands
