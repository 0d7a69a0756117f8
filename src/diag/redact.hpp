// Masking of passwords in text bound for the log or the diagnostics report.
#pragma once

#include <string>
#include <string_view>

namespace lumora::diag {

// Any thread. text with every password it can recognise masked:
// - the value after the key "password" or "passwd" in any letter case: "password=x" and a key
//   with no separator give "password=***" (the value runs to white space, '"' or ','); with a
//   separator ("password: x", "password = x", "\"password\":\"x\"", "password='x y'") the value,
//   quoted or not, becomes "***" and the rest stays;
// - the password of URL user information: "scheme://user:***@host";
// - the password segment of stream paths: "/live/user/***/", likewise "/movie/" and "/series/".
std::string redact_secrets(std::string_view text);

}  // namespace lumora::diag
