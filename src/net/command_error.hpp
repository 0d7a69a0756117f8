// The error of the Xtream and import operations: a message and a kind. It lives below the
// subsystems that make it (xtream, m3u) so they can return it; commands/ turns it into the
// page's code.
#pragma once

#include <cstddef>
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
  // A list above kMaxListEntries: it ends the import whatever its section, so nothing is saved.
  bool over_limit = false;
};

// The most entries one list of an import keeps: an M3U list, or one section of an account (its
// live channels, its movies, its series). Each costs a few hundred bytes on its way to the
// store, so a million is well under a gigabyte, while the largest lists providers hand out hold
// a few hundred thousand; a compressed list of tiny records would let tens of millions through.
inline constexpr size_t kMaxListEntries = 1'000'000;

// "la lista supera el maximo de 1000000 canales", kind Provider, over_limit.
inline CommandError too_many_entries_error() {
  static_assert(kMaxListEntries == 1'000'000, "the message names the bound");
  return CommandError{"la lista supera el maximo de 1000000 canales", CommandErrorKind::Provider,
                      true};
}

// A request or a download that got no thread of its own (the user's limit of processes
// reached): "no se pudo iniciar el hilo de la peticion: <reason>", kind Internal.
inline CommandError no_thread_error(const std::string& reason) {
  return CommandError{"no se pudo iniciar el hilo de la peticion: " + reason,
                      CommandErrorKind::Internal};
}

}  // namespace lumora::net
