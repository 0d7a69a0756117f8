// JSON types of the program and the one way replies are written: compact, keys in insertion
// order, invalid UTF-8 replaced rather than thrown on, non-finite numbers as null, and U+2028 and
// U+2029 escaped, so the text is also a valid script literal.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumora {

using Json = nlohmann::json;                 // reading: keys in byte order, last duplicate wins
using OrderedJson = nlohmann::ordered_json;  // writing: keys in declaration order

class JsonText;
class JsonWriter;
JsonText to_json_text(const OrderedJson& value);
JsonText to_json_text(const Json& value);

// Text made by the writer below and by nothing else, so whoever holds one may put it into a
// page's script as it is. Text of any other origin must be read and written again first.
class JsonText {
 public:
  const std::string& str() const& { return text_; }
  std::string str() && { return std::move(text_); }
  // Reading it is always safe: implicit on purpose.
  operator const std::string&() const { return text_; }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return text_; }    // NOLINT(google-explicit-constructor)
  auto begin() const { return text_.begin(); }  // a range of chars, for Json::parse and accept
  auto end() const { return text_.end(); }

  friend bool operator==(const JsonText& text, std::string_view other) {
    return text.text_ == other;
  }
  friend std::ostream& operator<<(std::ostream& out, const JsonText& text) {
    return out << text.text_;
  }

 private:
  explicit JsonText(std::string text) : text_(std::move(text)) {}
  friend JsonText to_json_text(const OrderedJson& value);
  friend JsonText to_json_text(const Json& value);
  friend class JsonWriter;

  std::string text_;
};

namespace json_detail {

// U+2028 and U+2029 as \u escapes: JSON allows them raw inside strings, older script engines
// do not. Outside strings a JSON text holds only ASCII, so every occurrence is inside one.
inline std::string escape_line_separators(std::string text) {
  size_t at = text.find("\xE2\x80");
  if (at == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  size_t done = 0;
  for (; at != std::string::npos; at = text.find("\xE2\x80", at + 1)) {
    if (at + 2 >= text.size() || (text[at + 2] != '\xA8' && text[at + 2] != '\xA9')) continue;
    out.append(text, done, at - done);
    out += text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
    done = at + 3;
  }
  out.append(text, done, std::string::npos);
  return out;
}

}  // namespace json_detail

// Compact JSON text of value; never throws.
inline JsonText to_json_text(const OrderedJson& value) {
  return JsonText(json_detail::escape_line_separators(
      value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}
inline JsonText to_json_text(const Json& value) {
  return JsonText(json_detail::escape_line_separators(
      value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

// The JSON text "null" (a reply without a value).
inline JsonText json_null() {
  return to_json_text(Json(nullptr));
}

// An optional text as a JSON value: the string, or null when absent (never left out).
inline OrderedJson optional_json(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

// A field's JSON value as a record writes it: an optional one is its value or null.
template <class T>
const T& field_json(const T& value) {
  return value;
}
template <class T>
OrderedJson field_json(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// A JSON array of write(item) for each item of items.
template <class Range, class Write>
OrderedJson json_array(const Range& items, Write write) {
  OrderedJson array = OrderedJson::array();
  for (const auto& item : items) array.push_back(write(item));
  return array;
}

// Writes a JSON array of records straight into its text, the text to_json_text gives for the same
// value: a long list (a page of rows) would otherwise first build a tree of objects, which costs
// more than reading the rows. Each value is written by the JSON library's own writer.
class JsonWriter {
 public:
  JsonWriter() : writer_(nlohmann::detail::output_adapter<char>(text_), ' ', kReplace) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void begin(char bracket) {
    comma();
    text_ += bracket;
    after_value_ = false;
  }
  void end(char bracket) {
    text_ += bracket;
    after_value_ = true;
  }
  // One member of the open object: its name, then value as a record's field writes it.
  template <class T>
  void member(std::string_view name, const T& value) {
    comma();
    text_ += '"';
    text_ += name;
    text_ += "\":";
    writer_.dump(OrderedJson(field_json(value)), false, false, 0);
    after_value_ = true;
  }
  JsonText take() && { return JsonText(json_detail::escape_line_separators(std::move(text_))); }

 private:
  static constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  void comma() {
    if (after_value_) text_ += ',';
  }

  std::string text_;
  nlohmann::detail::serializer<OrderedJson> writer_;
  bool after_value_ = false;
};

// The JSON text of an array of records of a type with LUMORA_JSON_FIELDS: as
// to_json_text(json_array(...)) of them, written straight.
template <class Range>
JsonText json_records_text(const Range& records) {
  JsonWriter writer;
  writer.begin('[');
  for (const auto& record : records) write_json_fields(writer, record);
  writer.end(']');
  return std::move(writer).take();
}

// The JSON text of one string (an error reply).
inline JsonText json_string(const std::string& text) {
  return to_json_text(Json(text));
}

}  // namespace lumora

// Placed in Type's namespace: OrderedJson(value) of a Type is an object of the fields named, in
// that order, each under its own name (an optional one null when absent); json_records_text
// writes the same objects straight through write_json_fields.
#define LUMORA_JSON_FIELD(field) \
  nlohmann_json_j[#field] = ::lumora::field_json(nlohmann_json_t.field);
#define LUMORA_JSON_WRITE_FIELD(field) nlohmann_json_w.member(#field, nlohmann_json_t.field);
#define LUMORA_JSON_FIELDS(Type, ...)                                                        \
  inline void to_json(::lumora::OrderedJson& nlohmann_json_j, const Type& nlohmann_json_t) { \
    nlohmann_json_j = ::lumora::OrderedJson::object();                                       \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(LUMORA_JSON_FIELD, __VA_ARGS__))                \
  }                                                                                          \
  template <class Writer>                                                                    \
  void write_json_fields(Writer& nlohmann_json_w, const Type& nlohmann_json_t) {             \
    nlohmann_json_w.begin('{');                                                              \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(LUMORA_JSON_WRITE_FIELD, __VA_ARGS__))          \
    nlohmann_json_w.end('}');                                                                \
  }
