// The bridge's secret: made from the system's random source at every start, held only in
// memory, wiped when it goes.
#pragma once

#include <string>

#include "common/result.hpp"

namespace lumora::bridge {

inline constexpr size_t kTokenBytes = 32;

// Any thread. 32 random bytes as 64 lower-case hex digits; an error when the random source
// fails.
Result<std::string> make_token();

// Any thread. Overwrites the bytes of secret and empties it.
void wipe_secret(std::string& secret);

}  // namespace lumora::bridge
