// JSON types of the program and the one way replies are written: compact, keys in insertion
// order, invalid UTF-8 replaced rather than thrown on, non-finite numbers as null.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lumora {

using Json = nlohmann::json;                 // reading: keys in byte order, last duplicate wins
using OrderedJson = nlohmann::ordered_json;  // writing: keys in declaration order

// Compact JSON text of value; never throws.
inline std::string to_json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
inline std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An optional text as a JSON value: the string, or null when absent (never left out).
inline OrderedJson optional_json(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

// A JSON array of write(item) for each item of items.
template <class Range, class Write>
OrderedJson json_array(const Range& items, Write write) {
  OrderedJson array = OrderedJson::array();
  for (const auto& item : items) array.push_back(write(item));
  return array;
}

// The JSON text of one string (an error reply).
inline std::string json_string(const std::string& text) {
  return to_json_text(Json(text));
}

}  // namespace lumora
