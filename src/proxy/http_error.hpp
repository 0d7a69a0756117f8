// Errors of the HTTP client: a kind callers can map to their own codes, and texts without URLs.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/command_error.hpp"

namespace lumora::proxy {

enum class HttpErrorKind {
  Builder,   // the request could not be set up (bad URL, unusable proxy, refused scheme)
  Proxy,     // a proxy in use could not be applied or reached
  Connect,   // no connection to the server
  Timeout,   // connect or total time ran out
  Tls,       // certificate or handshake failure
  Redirect,  // a redirect was refused or could not be followed
  Body,      // the reply ended early or could not be read or decoded
  TooLarge,  // the body passed the caller's limit
  Aborted,   // the caller's head or body callback stopped the transfer
};

// text: what failed ("error sending request"); causes: the underlying reasons, outermost first.
// Neither ever holds the request URL, its query or credentials.
struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Builder;
  std::string text;
  std::vector<std::string> causes;
};

// Any thread. The error in the form commands::format_error_chain writes as one line; url is
// the request's URL, taken out of the text should any cause ever hold it.
commands::ErrorChain to_error_chain(HttpError error, std::string url);

// Any thread. format_error_chain of the error of a request for url.
std::string error_text(HttpError error, std::string url);

// A value or an HttpError.
template <class T>
class [[nodiscard]] HttpResult {
 public:
  HttpResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}          // NOLINT
  HttpResult(HttpError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & {
    assert(ok() && "value() of a failed HttpResult");
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok() && "value() of a failed HttpResult");
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok() && "value() of a failed HttpResult");
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const HttpError& error() const {
    assert(!ok() && "error() of a successful HttpResult");
    return std::get<1>(state_);
  }
  HttpError take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, HttpError> state_;
};

}  // namespace lumora::proxy
