// The error of the Xtream and import commands (a message and a kind) and the fixed code that is
// their whole error reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diag/log.hpp"

namespace lumora::commands {

enum class CommandErrorKind : uint8_t {
  Connection = 0,  // the provider was unreachable, or a reply ended early
  Account = 1,     // the provider refused the account or its credentials
  Provider = 2,    // an error status, or a reply that is not what was expected
  Empty = 3,       // the source delivered no content
  Url = 4,         // the address given cannot be used as a URL
  Internal = 5,    // a failure inside the program
  Cancelled = 6,   // the user cancelled the import
};

struct CommandError {
  std::string message;  // Spanish, for the log only; never sent to the page
  CommandErrorKind kind = CommandErrorKind::Internal;
};

// Any thread. The page's code of kind ("__error_connection__" ... "__add_cancelled__").
std::string_view command_error_code(CommandErrorKind kind);

// Any thread. The code of error's kind, the command's whole error reply. Every kind but
// Cancelled first writes one log line: "error <command> <code>: <message>".
std::string map_command_error(std::string_view command, CommandError error,
                              diag::Logger& log = diag::process_log());

}  // namespace lumora::commands
