// Selecting a command by its exact name and handing it the call.
#include "app/dispatcher.hpp"

#include "common/json.hpp"

namespace lumora::app {

// Finds a command by scanning the command table and runs its handler on the caller's thread. An
// unknown name gives false before the call is moved from, so the caller still holds it and can
// pass it on for rejection.
const CommandEntry* find_command(std::string_view name) {
  if (name.size() < kMinCommandNameBytes || name.size() > kMaxCommandNameBytes) return nullptr;
  for (const CommandEntry& entry : command_table()) {
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  }
  return nullptr;
}

bool dispatch_command(AppState& app, CommandCall&& call) {
  const CommandEntry* entry = find_command(call.command);
  if (entry == nullptr) return false;
  entry->handler(app, std::move(call));
  return true;
}

std::string command_not_found_error(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void reject_unknown_command(CommandCall& call) {
  // A call without a resolver is dropped with no answer.
  if (call.resolver) call.resolver->reject(json_string(command_not_found_error(call.command)));
}

}  // namespace lumora::app
