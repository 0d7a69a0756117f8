// HTTP client errors in the one-line form of the command errors.
#include "proxy/http_error.hpp"

namespace lumora::proxy {

commands::ErrorChain to_error_chain(HttpError error, std::string url) {
  return commands::ErrorChain{std::move(error.text), std::move(error.causes), std::move(url)};
}

std::string error_text(HttpError error, std::string url) {
  return commands::format_error_chain(to_error_chain(std::move(error), std::move(url)));
}

}  // namespace lumora::proxy
