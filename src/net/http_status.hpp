// The standard reason phrases of HTTP statuses, for the messages that name a refused status.
#pragma once

#include <string>
#include <string_view>

namespace lumora::net {

// Any thread. The registered reason phrase of status ("Not Found" for 404), empty for a status
// without one.
std::string_view reason_phrase(long status);

// Any thread. "respuesta HTTP " with the status, a space and its reason phrase, or
// "<unknown status code>" for a status without one.
std::string status_message(long status);

}  // namespace lumora::net
