// Look-ups in the compiled-in tables.
#include "platform/shell/embedded.hpp"

namespace lumora::platform {

// Compares whole paths exactly, so "/" does not find "/index.html"; the result points into the
// table itself, so callers must not free it.
const EmbeddedFile* find_embedded_file(std::string_view path) {
  for (const auto& file : embedded_files())
    if (file.path == path) return &file;
  return nullptr;
}

std::optional<std::string_view> find_embedded_text(std::string_view name) {
  for (const auto& text : embedded_texts())
    if (text.name == name) return text.text;
  return std::nullopt;
}

}  // namespace lumora::platform
