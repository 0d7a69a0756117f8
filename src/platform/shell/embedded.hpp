// The files compiled into the program: the front end (Brotli-compressed) and the shell
// configuration texts. The tables are generated at build time by tools/pack_assets.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumora::platform {

struct EmbeddedFile {
  std::string_view path;  // URL path, "/index.html"
  std::string_view mime;  // "text/html"
  const char* data;       // Brotli stream
  std::size_t size;       // compressed bytes
  std::size_t raw_size;   // bytes once decompressed
};

struct EmbeddedText {
  std::string_view name;  // "shell.json"
  std::string_view text;
};

// Every front-end file, sorted by path. Any thread.
std::span<const EmbeddedFile> embedded_files();
// Every configuration text. Any thread.
std::span<const EmbeddedText> embedded_texts();

// The front-end file at a URL path, or null. Any thread.
const EmbeddedFile* find_embedded_file(std::string_view path);
// A configuration text by name, or nullopt. Any thread.
std::optional<std::string_view> find_embedded_text(std::string_view name);

}  // namespace lumora::platform
