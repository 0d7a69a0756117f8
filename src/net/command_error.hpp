// The error of the Xtream and import operations: a message and a kind. It lives below the
// subsystems that make it (xtream, m3u, import) so they can return it; commands/ turns it into
// the page's code. The import's own errors and its bound on a list's entries are in
// import/import.hpp.
#pragma once

#include <cstdint>
#include <string>

namespace lumora::net {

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
  // A list above the import's bound: it ends the import whatever its section, so nothing is
  // saved; the road neither retries it nor puts its label in front.
  bool over_limit = false;
};

}  // namespace lumora::net
