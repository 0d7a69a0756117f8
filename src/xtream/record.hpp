// The record rules every provider record follows: an object whose members are matched by exact
// name (others skipped, a named member given twice refused), or an array of the members' values
// in declaration order. Faults are descriptions for the log: member names of ours, never text
// of the body.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/node.hpp"

namespace lumora::xtream {

// One member of a record: its name and, rarely, a second name that fills the same member (with
// the shape a shaped reading keeps its value by).
using json::FieldName;

// The members of one record as read: a pointer per declared member, null when absent.
template <size_t N>
struct RecordFields {
  std::array<json::Node*, N> values{};
  json::Node* operator[](size_t i) const { return values[i]; }
};

// The members of node under fields (required: how many leading members must be there), or the
// fault. node must outlive the result; the readers below move texts out of it.
Status read_record(json::Node& node, std::span<const FieldName> fields, size_t required,
                   std::span<json::Node*> out);

template <size_t N>
Result<RecordFields<N>> read_fields(json::Node& node, const std::array<FieldName, N>& fields,
                                    size_t required) {
  RecordFields<N> record;
  auto read = read_record(node, fields, required, record.values);
  if (!read) return std::move(read).take_error();
  return record;
}

// The member's text, moved out of the node: a JSON string only.
Result<std::string> text_field(json::Node* value, std::string_view name);
// The member's optional text: a JSON string, or none for null or absence.
Result<std::optional<std::string>> opt_text_field(json::Node* value, std::string_view name);
// "`name` con tipo inesperado".
std::string unexpected_type(std::string_view name);

}  // namespace lumora::xtream
