// JSON types of the program and the one way replies are written: compact, keys in insertion
// order, invalid UTF-8 replaced rather than thrown on, non-finite numbers as null, and U+2028 and
// U+2029 escaped, so the text is also a valid script literal.
#pragma once

#include <charconv>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"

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
// more than reading the rows. Texts, integers, records and lists of them are written here,
// everything else by the JSON library's own writer; the text is the library's either way.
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
    after_value_ = false;
    write(value);
    after_value_ = true;
  }
  JsonText take() && { return JsonText(json_detail::escape_line_separators(std::move(text_))); }

 private:
  static constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  void comma() {
    if (after_value_) text_ += ',';
  }

  // Texts and integers, most of a row, are written here as the library writes them, without
  // first becoming a value of their own, and so are records (a type with LUMORA_JSON_FIELDS) and
  // lists; the rest goes through the library.
  template <class T>
  void write(const T& value) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      write_text(value);
    } else if constexpr (requires { write_json_fields(*this, value); }) {
      write_json_fields(*this, value);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      char digits[24];
      auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
      text_.append(digits, end);
    } else {
      writer_.dump(OrderedJson(value), false, false, 0);
    }
  }
  template <class T>
  void write(const std::vector<T>& items) {
    begin('[');
    for (const T& item : items) {
      comma();
      after_value_ = false;
      write(item);
      after_value_ = true;
    }
    end(']');
  }
  template <class T>
  void write(const std::optional<T>& value) {
    if (value)
      write(*value);
    else
      text_ += "null";
  }
  // Valid UTF-8 stays as it is but for the escapes JSON needs; anything else is the library's,
  // which replaces what is not UTF-8.
  void write_text(std::string_view text) {
    if (!common::is_valid_utf8(text)) {
      writer_.dump(OrderedJson(std::string(text)), false, false, 0);
      return;
    }
    text_ += '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      text_.append(text, run, i - run);
      run = i + 1;
      switch (c) {
        case '"':
          text_ += "\\\"";
          break;
        case '\\':
          text_ += "\\\\";
          break;
        case '\b':
          text_ += "\\b";
          break;
        case '\t':
          text_ += "\\t";
          break;
        case '\n':
          text_ += "\\n";
          break;
        case '\f':
          text_ += "\\f";
          break;
        case '\r':
          text_ += "\\r";
          break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          text_ += "\\u00";
          text_ += kHex[c >> 4];
          text_ += kHex[c & 0xF];
        }
      }
    }
    text_.append(text, run, std::string_view::npos);
    text_ += '"';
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

// The length of a valid UTF-8 text as the writer writes it, its quotes and escapes included.
inline size_t json_text_size(std::string_view text) {
  size_t size = text.size() + 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r')
      size += 1;
    else if (c < 0x20)
      size += 5;  // \u00XX
    else if (c == 0xE2 && (text.substr(i + 1).starts_with("\x80\xA8") ||
                           text.substr(i + 1).starts_with("\x80\xA9")))
      size += 3;  // U+2028 and U+2029 as \u escapes
  }
  return size;
}

// The JSON text of one record of a type with LUMORA_JSON_FIELDS, as to_json_text(OrderedJson(...))
// of it, written straight.
template <class Record>
JsonText json_record_text(const Record& record) {
  JsonWriter writer;
  write_json_fields(writer, record);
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
