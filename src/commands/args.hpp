// Reading a command's arguments from the page's JSON object by key, one kind per argument, with
// the invalid-argument error that names the key, the command and the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_call.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace lumora::commands {

// The invalid-argument error text of command for key.
std::string invalid_arg_error(std::string_view command, std::string_view key,
                              std::string_view reason);
// The invalid-argument error of command for key when the transport could not read a number in
// it: "invalid args `<key>` for command `<command>`: number out of range".
std::string unreadable_number_error(std::string_view command, std::string_view key);
// The missing-state error text of command for the state name (e.g. "db").
std::string missing_state_error(std::string_view command, std::string_view state);

// How a JSON value is named in a reason: "null", "boolean `true`", "integer `5`",
// "floating point `5.0`", "string \"a\"", "array", "object".
std::string describe_json_value(const Json& value);
// "invalid type: <found>, expected <expected>".
std::string invalid_type_reason(const Json& found, std::string_view expected);

// The text of a JSON string value, made valid UTF-8 when the transport built it from bad bytes.
std::string string_text(const Json& value);

// Reads a JSON value as a signed 64-bit integer; the reason text on failure (a fraction, an
// exponent, another type, or a value outside the range).
Result<int64_t> read_i64_value(const Json& value);

// The arguments of one call. Any thread; borrows the call's body, which must outlive it.
class Args {
 public:
  Args(std::string_view command, const app::CallBody& body);
  Args(std::string_view command, const app::CallBody&& body) = delete;  // would dangle

  std::string_view command() const { return command_; }
  // The value under key, or null when absent or the body is not an object.
  const Json* find(std::string_view key) const;
  // True when the body is raw bytes instead of JSON.
  bool raw() const { return raw_; }

  // Each reader gives the value or the invalid-argument error for key.
  Result<int64_t> integer(std::string_view key) const;  // signed 64-bit
  Result<std::optional<int64_t>> opt_integer(std::string_view key) const;
  Result<std::string> text(std::string_view key) const;  // a JSON string
  Result<std::optional<std::string>> opt_text(std::string_view key) const;
  Result<double> number(std::string_view key) const;  // any JSON number
  Result<std::optional<double>> opt_number(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  // The page's channel object for the call ({"__channel__": id}); gives the channel id.
  Result<std::string> channel(std::string_view key) const;
  // The value under key for a record reader: present and not null, else the error.
  Result<const Json*> record(std::string_view key) const;

  // The invalid-argument error of this command for key.
  Error error(std::string_view key, std::string_view reason) const;

 private:
  // The value under key; a missing key (or raw bytes) is the error.
  Result<const Json*> required(std::string_view key) const;

  std::string command_;
  const Json* object_ = nullptr;
  bool raw_ = false;
};

}  // namespace lumora::commands

// Declares name from a Result-producing expression, or returns its error from the function.
#define LUMORA_ASSIGN(name, expr)                                          \
  auto name##_result_ = (expr);                                            \
  if (!name##_result_.ok()) return std::move(name##_result_).take_error(); \
  auto name = std::move(name##_result_).value()  // NOLINT(bugprone-macro-parentheses): a name
