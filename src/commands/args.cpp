// The argument kinds of page commands and their error texts.
#include "commands/args.hpp"

#include <cstdint>
#include <limits>

#include "common/utf8.hpp"

namespace lumora::commands {
namespace {

constexpr std::string_view kMissingKey = "missing required key";
constexpr std::string_view kRawBody = "the call carries raw bytes instead of a JSON object";

}  // namespace

std::string invalid_arg_error(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string unreadable_number_error(std::string_view command, std::string_view key) {
  return invalid_arg_error(command, key, "number out of range");
}

std::string missing_state_error(std::string_view command, std::string_view state) {
  return "state not managed for field `" + std::string(state) + "` on command `" +
         std::string(command) + "`";
}

std::string describe_json_value(const Json& value) {
  // Callers put this text into error reasons. Scalars show their value, while arrays, objects and
  // bytes are only named, which keeps large or nested input out of the message.
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + to_json_text(value).str() + "`";
    case Json::value_t::number_float: {
      std::string text = to_json_text(value).str();
      // A whole number written without a fraction gets one, so "5" becomes "5.0" and cannot be
      // mistaken for an integer. An "e" marks an exponent, as in "1e20", and "n" catches words
      // such as "null" or "nan"; these stay unchanged.
      if (text.find_first_of(".en") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case Json::value_t::string:
      return "string " + to_json_text(value).str();
    case Json::value_t::array:
      return "array";
    case Json::value_t::binary:
      return "bytes";
    default:
      return "object";
  }
}

// Callers check is_string first: get_ref throws when the value has another type.
std::string string_text(const Json& value) {
  const auto& text = value.get_ref<const std::string&>();
  return common::is_valid_utf8(text) ? text : common::to_valid_utf8(text);
}

std::string invalid_type_reason(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

// The library keeps signed and unsigned integers apart, and is_number_integer is true for both. So
// -5 returns at the first test, while 5 stored as unsigned goes through the range check. 5.0 is a
// float and is refused, although its value is whole.
Result<int64_t> read_i64_value(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    // The limit is cast to unsigned so that both sides compare without a sign change.
    // 9223372036854775807 still passes; one more is refused, where a plain cast would turn it
    // negative.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return Err("invalid value: integer `" + std::to_string(u) + "`, expected i64");
    return static_cast<int64_t>(u);
  }
  return Err(invalid_type_reason(value, "i64"));
}

// Leaves one of three states: an object to search, raw bytes, or JSON of another type. In the
// last, object_ stays null and raw_ false, so each key simply counts as absent. object_ points
// into body and is not a copy.
Args::Args(std::string_view command, const app::CallBody& body) : command_(command) {
  if (const auto* json = std::get_if<nlohmann::json>(&body)) {
    if (json->is_object()) object_ = json;
  } else {
    raw_ = true;
  }
}

const Json* Args::find(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

Error Args::error(std::string_view key, std::string_view reason) const {
  return Err(invalid_arg_error(command_, key, reason));
}

// A key whose value is null counts as present here. The typed readers then refuse it by its type,
// for example "invalid type: null, expected i64", rather than as a missing key.
Result<const Json*> Args::required(std::string_view key) const {
  if (raw_) return error(key, kRawBody);
  const Json* value = find(key);
  if (value == nullptr) return error(key, kMissingKey);
  return value;
}

Result<int64_t> Args::integer(std::string_view key) const {
  LUMORA_ASSIGN(value, required(key));
  auto number = read_i64_value(*value);
  if (!number) return error(key, number.error());
  return *number;
}

Result<std::optional<int64_t>> Args::opt_integer(std::string_view key) const {
  // Raw bytes are an error even for an optional argument; find would return null for them, and the
  // call would pass as one that left the argument out.
  if (raw_) return error(key, kRawBody);
  const Json* value = find(key);
  // An absent key and an explicit null mean the same: no value. A value of the wrong type is still
  // an error and is not treated as absent.
  if (value == nullptr || value->is_null()) return std::optional<int64_t>();
  auto number = read_i64_value(*value);
  if (!number) return error(key, number.error());
  return std::optional<int64_t>(*number);
}

Result<std::string> Args::text(std::string_view key) const {
  LUMORA_ASSIGN(value, required(key));
  if (!value->is_string()) return error(key, invalid_type_reason(*value, "a string"));
  return string_text(*value);
}

Result<std::optional<std::string>> Args::opt_text(std::string_view key) const {
  if (raw_) return error(key, kRawBody);
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return error(key, invalid_type_reason(*value, "a string"));
  return std::optional<std::string>(string_text(*value));
}

Result<double> Args::number(std::string_view key) const {
  LUMORA_ASSIGN(value, required(key));
  if (!value->is_number()) return error(key, invalid_type_reason(*value, "f64"));
  // Integers are accepted and converted; beyond 2^53 a double may round them.
  return value->get<double>();
}

Result<std::optional<double>> Args::opt_number(std::string_view key) const {
  if (raw_) return error(key, kRawBody);
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<double>();
  if (!value->is_number()) return error(key, invalid_type_reason(*value, "f64"));
  return std::optional<double>(value->get<double>());
}

Result<bool> Args::boolean(std::string_view key) const {
  LUMORA_ASSIGN(value, required(key));
  if (!value->is_boolean()) return error(key, invalid_type_reason(*value, "a boolean"));
  return value->get<bool>();
}

// The id may be a string or an integer and is returned as text either way: {"__channel__": 7}
// gives "7". An object without a usable id falls through to the same error as a value of another
// type.
Result<std::string> Args::channel(std::string_view key) const {
  LUMORA_ASSIGN(value, required(key));
  if (value->is_object()) {
    auto id = value->find("__channel__");
    if (id != value->end() && id->is_string()) return string_text(*id);
    if (id != value->end() && id->is_number_integer()) return to_json_text(*id).str();
  }
  return error(key, invalid_type_reason(*value, "a channel object"));
}

Result<const Json*> Args::record(std::string_view key) const {
  return required(key);
}

}  // namespace lumora::commands
