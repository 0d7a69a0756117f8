// Command error codes, their log line, and the error-chain text.
#include "commands/command_error.hpp"

namespace lumora::commands {
namespace {

// text without any occurrence of needle.
void erase_all(std::string& text, std::string_view needle) {
  // An empty needle is found at every position and erasing it removes nothing, so the loop below
  // would never end.
  if (needle.empty()) return;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at))
    text.erase(at, needle.size());
}

}  // namespace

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
  // Reached only by a value outside the enumerators, such as a cast number.
  return "__error_internal__";
}

std::string map_command_error(std::string_view command, CommandError error, diag::Logger& log) {
  std::string code(command_error_code(error.kind));
  // The message goes to the log alone; the caller gets just the code. A cancellation leaves no
  // line.
  if (error.kind != CommandErrorKind::Cancelled)
    log.write("error " + std::string(command) + " " + code + ": " + error.message);
  return code;
}

// Joins the text and its causes in order, so "a" with causes "b" and "c" gives "a: b: c", then
// takes the request's URL out of the line.
std::string format_error_chain(ErrorChain error) {
  std::string line = std::move(error.text);
  for (std::string& cause : error.causes) line += ": " + cause;
  // The whole URL goes before its query. In the other order the URL would no longer match, and its
  // part before the "?" would remain. The second pass catches the query where it stands without
  // the full URL.
  erase_all(line, error.url);
  if (size_t query = error.url.find('?'); query != std::string::npos)
    erase_all(line, std::string_view(error.url).substr(query));
  return line;
}

}  // namespace lumora::commands
