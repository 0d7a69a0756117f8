// Selecting a command by its exact name and handing it the call.
#include "commands/dispatcher.hpp"

#include "commands/args.hpp"
#include "common/json.hpp"

namespace lumora::commands {

// Scans the table in row order, so of two rows with the same name only the first would be reached.
// The pointer stays good for the whole run, because the rows are a constant array of static
// lifetime.
const CommandEntry* find_command(std::string_view name) {
  // Both bounds are inclusive and fit the table's extremes: "stop" has 4 bytes,
  // "list_favorite_channels" 22. A new row with a name outside them is never found until the
  // constants are widened.
  if (name.size() < kMinCommandNameBytes || name.size() > kMaxCommandNameBytes) return nullptr;
  for (const CommandEntry& entry : command_table()) {
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}

bool dispatch_command(app::AppState& app, app::CommandCall&& call) {
  const CommandEntry* entry = find_command(call.command);
  if (entry == nullptr) {
    reject_unknown_command(call);
    return false;
  }
  // Checked after the lookup, so an unknown name is reported as not found even when an argument is
  // unreadable too.
  if (call.unreadable_arg) {
    call.resolver->reject(json_string(unreadable_number_error(call.command, *call.unreadable_arg)));
    return true;
  }
  // The handler owns the call from here on; nothing below may read it.
  entry->handler(app, std::move(call));
  return true;
}

std::string command_not_found_error(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void reject_unknown_command(app::CommandCall& call) {
  if (call.resolver) call.resolver->reject(json_string(command_not_found_error(call.command)));
}

}  // namespace lumora::commands
