// run_exchange: the send, status and body steps of one attempt on a provider thread.
#include "xtream/exchange.hpp"

#include <chrono>

#include "xtream/body_text.hpp"

namespace lumora::xtream {
namespace {

using Clock = std::chrono::steady_clock;
using net::CommandErrorKind;

const char* reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return nullptr;
  }
}

}  // namespace

std::string status_message(long status) {
  const char* phrase = reason_phrase(status);
  return "respuesta HTTP " + std::to_string(status) + " " +
         (phrase ? phrase : "<unknown status code>");
}

std::optional<AttemptFailure> run_exchange(const net::HttpClient& client, const std::string& url,
                                           BodySink& sink, const std::function<void()>& closed,
                                           const std::function<bool()>& stop) {
  FirstValueScanner scanner;
  Utf8Stream utf8;
  bool got_head = false;
  long status = 0;
  bool complete = false;  // the first value closed, or the sink wants no more
  Clock::time_point completed_at;
  const auto grace = std::chrono::milliseconds(kBodyGraceMs);

  auto finish = [&] {
    complete = true;
    completed_at = Clock::now();
    std::string rest = utf8.finish();
    if (!rest.empty()) sink.piece(rest);
    sink.complete();
    closed();
  };

  net::HttpRequest request;
  request.url = url;
  request.max_body_bytes = kMaxProviderBodyBytes;
  request.on_head = [&](const net::HttpHead& head) {
    got_head = true;
    status = head.status;
    // A refused response's body is not read.
    return status >= 200 && status <= 299;
  };
  request.on_body = [&](std::string_view chunk) {
    // After the value: whatever comes within the grace is dropped unread.
    if (complete) return Clock::now() - completed_at < grace;
    size_t end = scanner.feed(chunk);
    bool closes = end != std::string_view::npos;
    std::string text = utf8.feed(closes ? chunk.substr(0, end) : chunk);
    bool more = text.empty() || sink.piece(text);
    if (closes || !more) finish();
    return true;
  };
  request.on_progress = [&](uint64_t) {
    if (stop()) return false;
    return !complete || Clock::now() - completed_at < grace;
  };

  auto response = client.get(request);
  if (complete) return std::nullopt;
  if (stop()) return AttemptFailure{{"cancelado", CommandErrorKind::Connection}, false};
  if (!response) {
    net::HttpError error = std::move(response).take_error();
    if (got_head && (status < 200 || status > 299)) {
      bool account = status == 401 || status == 403 || status == 404;
      return AttemptFailure{{status_message(status),
                             account ? CommandErrorKind::Account : CommandErrorKind::Provider},
                            !account};
    }
    if (error.kind == net::HttpErrorKind::TooLarge)
      return AttemptFailure{
          {"respuesta demasiado grande (mas de 256 MiB)", CommandErrorKind::Provider}, false};
    bool builder = error.kind == net::HttpErrorKind::Builder;
    std::string chain = net::error_text(std::move(error), url);
    if (got_head)
      return AttemptFailure{{"respuesta incompleta: " + chain, CommandErrorKind::Connection}};
    return AttemptFailure{{"error de conexion: " + chain,
                           builder ? CommandErrorKind::Url : CommandErrorKind::Connection},
                          !builder};
  }
  finish();
  return std::nullopt;
}

}  // namespace lumora::xtream
