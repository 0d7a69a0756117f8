// One-line texts of HTTP client errors.
#include "proxy/http_error.hpp"

namespace lumora::proxy {

std::string format_error_chain(HttpError error) {
  std::string line = std::move(error.text);
  for (auto& cause : error.causes) {
    line += ": ";
    line += cause;
  }
  return line;
}

}  // namespace lumora::proxy
