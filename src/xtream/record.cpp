// Reading one record's members by the record rules.
#include "xtream/record.hpp"

namespace lumora::xtream {

// Maps an object or a positional array onto a fixed list of fields, then lets callers take texts
// out of the result. read_record fills one pointer per field into the caller's node, and the text
// readers move strings from there, so a member's text can be taken only once.
std::string unexpected_type(std::string_view name) {
  return "`" + std::string(name) + "` con tipo inesperado";
}

Status read_record(json::Node& node, std::span<const FieldName> fields, size_t required,
                   std::span<json::Node*> out) {
  for (auto& slot : out) slot = nullptr;
  if (node.is_array()) {
    // A shorter array is accepted; its missing tail stays null.
    if (node.items.size() > fields.size()) return Err("registro con demasiados valores");
    for (size_t i = 0; i < node.items.size(); ++i) out[i] = &node.items[i];
  } else if (node.is_object()) {
    for (auto& [name, value] : node.members) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (name != fields[i].name && (fields[i].alias.empty() || name != fields[i].alias))
          continue;
        // A name and its alias share one slot, so giving both counts as a repeat.
        if (out[i]) return Err("`" + std::string(fields[i].name) + "` repetido");
        out[i] = &value;
        break;
      }
    }
  } else {
    return Err("registro con tipo inesperado");
  }
  // Only presence is checked: a member that is null passes.
  for (size_t i = 0; i < required; ++i)
    if (!out[i]) return Err("falta `" + std::string(fields[i].name) + "`");
  return Ok();
}

Result<std::string> text_field(json::Node* value, std::string_view name) {
  if (!value || !value->is_string()) return Err(unexpected_type(name));
  return std::move(value->text);
}

Result<std::optional<std::string>> opt_text_field(json::Node* value, std::string_view name) {
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return Err(unexpected_type(name));
  return std::optional<std::string>(std::move(value->text));
}

}  // namespace lumora::xtream
