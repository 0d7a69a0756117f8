// HTTP client errors in one line, without the request URL.
#include "net/http_error.hpp"

namespace lumora::net {
namespace {

// text without any occurrence of needle.
void erase_all(std::string& text, std::string_view needle) {
  if (needle.empty()) return;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at))
    text.erase(at, needle.size());
}

}  // namespace

std::string format_error_chain(ErrorChain error) {
  std::string line = std::move(error.text);
  for (std::string& cause : error.causes) line += ": " + cause;
  erase_all(line, error.url);
  if (size_t query = error.url.find('?'); query != std::string::npos)
    erase_all(line, std::string_view(error.url).substr(query));
  return line;
}

ErrorChain to_error_chain(HttpError error, std::string url) {
  return ErrorChain{std::move(error.text), std::move(error.causes), std::move(url)};
}

std::string error_text(HttpError error, std::string url) {
  return format_error_chain(to_error_chain(std::move(error), std::move(url)));
}

}  // namespace lumora::net
