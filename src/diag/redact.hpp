// Masking of passwords in text bound for the log or the diagnostics report.
#pragma once

#include <string>
#include <string_view>

namespace lumora::diag {

// Any thread. text with every password it can recognise masked, in time linear in its length:
// - the value after the key "password" or "passwd" in any letter case. With a separator
//   ("password=x", "password: x", "password = x", "\"password\":\"x\"", "password='x y'") the
//   value becomes "***": a quoted one up to its closing quote (escapes honoured, JSON inside
//   JSON too; a quote followed by more of the value does not close it), a URL query parameter
//   ("?password=" or "&password=") up to white space or a quote, any other up to the end of its
//   line. A key with no separator gives "password=***" (what is glued to it runs to white space,
//   '"' or ',');
// - the password of URL user information, up to its last "@": "scheme://user:***@host";
// - the password segment of stream paths, up to the next "/" on its line: "/live/user/***/",
//   likewise "/movie/" and "/series/".
std::string redact_secrets(std::string_view text);

}  // namespace lumora::diag
