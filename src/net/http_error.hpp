// Errors of the HTTP client: a kind callers can map to their own codes, and texts without URLs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace lumora::net {

enum class HttpErrorKind {
  Builder,       // the request could not be set up (bad URL, unusable proxy, refused scheme)
  Proxy,         // a proxy in use could not be applied or reached
  Connect,       // no connection to the server
  Timeout,       // connect or total time ran out
  Tls,           // the server's certificate failed verification (or local TLS set-up failed)
  TlsHandshake,  // no TLS handshake came about: nothing speaks TLS there, or no common protocol
  Redirect,      // a redirect was refused or could not be followed
  Body,          // the reply ended early or could not be read or decoded
  TooLarge,      // the body passed the caller's limit
  Aborted,       // the caller's head or body callback stopped the transfer
};

// An HTTP client's error: its own text, its causes from the outermost inwards, and the
// request's URL, which must never reach the text.
struct ErrorChain {
  std::string text;
  std::vector<std::string> causes;
  std::string url;
};

// Any thread. The error's text and each cause joined by ": ", with every occurrence of the
// request URL (and of its query) taken out.
std::string format_error_chain(ErrorChain error);

// text: what failed ("error sending request"); causes: the underlying reasons, outermost first.
// Neither ever holds the request URL, its query or credentials.
struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Builder;
  std::string text;
  std::vector<std::string> causes;
};

// Any thread. The error in the form format_error_chain writes as one line; url is
// the request's URL, taken out of the text should any cause ever hold it.
ErrorChain to_error_chain(HttpError error, std::string url);

// Any thread. format_error_chain of the error of a request for url.
std::string error_text(HttpError error, std::string url);

// A value or an HttpError.
template <class T>
using HttpResult = Result<T, HttpError>;

}  // namespace lumora::net
