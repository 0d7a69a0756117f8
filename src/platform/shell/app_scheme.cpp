// Serving the compiled-in front end: only host "localhost", only the files of the table.
#include "platform/shell/app_scheme.hpp"

#include "platform/shell/brotli.hpp"
#include "platform/shell/embedded.hpp"

namespace lumora::platform {

AppResponse resolve_app_request(std::string_view host, std::string_view path) {
  AppResponse response;
  if (host != "localhost") return response;
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = find_embedded_file(path);
  if (!file) return response;
  auto body = brotli_decompress(file->data, file->size, file->raw_size);
  if (!body) return response;
  response.status = 200;
  response.mime = std::string(file->mime);
  response.body = std::move(*body);
  return response;
}

}  // namespace lumora::platform
