// What the "app" scheme answers for a path: a compiled-in front-end file, decompressed, or 404.
#pragma once

#include <string>
#include <string_view>

namespace lumora::platform {

struct AppResponse {
  int status = 404;
  std::string mime;  // empty for 404
  std::string body;
};

// The response for a request's host and path ("/" is "/index.html"). Any thread.
AppResponse resolve_app_request(std::string_view host, std::string_view path);

}  // namespace lumora::platform
