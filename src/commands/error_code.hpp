// The error of the Xtream and import commands (a message and a kind) and the fixed code that is
// their whole error reply.
#pragma once

#include <string>
#include <string_view>

#include "diag/log.hpp"
#include "net/command_error.hpp"

namespace lumora::commands {

using net::CommandError;
using net::CommandErrorKind;

// Any thread. The page's code of kind ("__error_connection__" ... "__add_cancelled__").
std::string_view command_error_code(CommandErrorKind kind);

// Any thread. The code of error's kind, the command's whole error reply. Every kind but
// Cancelled first writes one log line: "error <command> <code>: <message>".
std::string map_command_error(std::string_view command, CommandError error,
                              diag::Logger& log = diag::process_log());

}  // namespace lumora::commands
