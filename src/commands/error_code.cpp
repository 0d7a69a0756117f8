// Command error codes and their log line.
#include "commands/error_code.hpp"

namespace lumora::commands {
std::string_view command_error_code(CommandErrorKind kind) {
  switch (kind) {
    case CommandErrorKind::Connection:
      return "__error_connection__";
    case CommandErrorKind::Account:
      return "__error_account__";
    case CommandErrorKind::Provider:
      return "__error_provider__";
    case CommandErrorKind::Empty:
      return "__error_empty__";
    case CommandErrorKind::Url:
      return "__error_url__";
    case CommandErrorKind::Internal:
      return "__error_internal__";
    case CommandErrorKind::Cancelled:
      return "__add_cancelled__";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, which lets
  // compilers warn when a new kind lacks its code.
  return "__error_internal__";
}

// The message goes to the log alone and the page sees just the code: a Provider error "x" of
// add_xtream logs "error add_xtream __error_provider__: x" and returns "__error_provider__".
std::string map_command_error(std::string_view command, CommandError error, diag::Logger& log) {
  std::string code(command_error_code(error.kind));
  if (error.kind != CommandErrorKind::Cancelled)
    log.write("error " + std::string(command) + " " + code + ": " + error.message);
  return code;
}

}  // namespace lumora::commands
