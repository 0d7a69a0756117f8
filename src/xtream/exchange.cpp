// run_exchange: the send, status and body steps of one attempt on a provider thread.
#include "xtream/exchange.hpp"

#include <chrono>

#include "json/body_text.hpp"
#include "net/http_status.hpp"

namespace lumora::xtream {
namespace {

using Clock = std::chrono::steady_clock;
using net::CommandErrorKind;

}  // namespace

std::optional<AttemptFailure> run_exchange(const net::HttpClient& client, const std::string& url,
                                           BodySink& sink, const std::function<void()>& closed,
                                           const std::function<bool()>& stop) {
  json::FirstValueScanner scanner;
  json::Utf8Stream utf8;
  bool got_head = false;
  long status = 0;
  bool coded = false;       // the client undoes a content coding of this reply
  bool value_done = false;  // the sink has all it gets: the value closed, or it wants no more
  bool complete = false;    // closed() has run
  Clock::time_point completed_at;
  const auto grace = std::chrono::milliseconds(kBodyGraceMs);

  auto end_value = [&] {
    value_done = true;
    std::string rest = utf8.finish();
    if (!rest.empty()) sink.piece(rest);
    sink.complete();
  };
  auto finish = [&] {
    if (!value_done) end_value();
    complete = true;
    completed_at = Clock::now();
    closed();
  };
  // A coded reply is whole only once its coding has ended: its check values come after the
  // value's last byte, and a wrong one fails the reply however late it arrives. Only a reply
  // its sink already refused is not waited for.
  auto reads_on = [&] { return !sink.refused(); };

  net::HttpRequest request;
  request.url = url;
  request.max_body_bytes = kMaxProviderBodyBytes;
  request.on_head = [&](const net::HttpHead& head) {
    got_head = true;
    status = head.status;
    coded = head.decoded;
    // A refused response's body is not read.
    return status >= 200 && status <= 299;
  };
  request.on_body = [&](std::string_view chunk) {
    // After the value: whatever comes within the grace is dropped unread (a coded reply's is
    // decoded on to its end, but never parsed).
    if (complete) return Clock::now() - completed_at < grace;
    if (value_done) return reads_on();
    size_t end = scanner.feed(chunk);
    bool closes = end != std::string_view::npos;
    std::string text = utf8.feed(closes ? chunk.substr(0, end) : chunk);
    bool more = text.empty() || sink.piece(text);
    if (!more || (closes && !coded)) {
      finish();
    } else if (closes) {
      end_value();
      return reads_on();
    }
    return true;
  };
  request.on_progress = [&](uint64_t) {
    if (stop()) return false;
    // A sink whose reader stopped (a list past its bound, or broken) learns nothing from the
    // rest, which may pause or trickle for as long as the provider likes.
    if (!value_done && !sink.wants_more()) {
      finish();
      return false;
    }
    if (complete) return Clock::now() - completed_at < grace;
    return !value_done || reads_on();
  };

  auto response = client.get(request);
  if (complete) return std::nullopt;
  if (stop()) return AttemptFailure{{"cancelado", CommandErrorKind::Connection}, false};
  if (value_done && !reads_on()) {
    finish();  // the sink's own failure
    return std::nullopt;
  }
  if (!response) {
    net::HttpError error = std::move(response).take_error();
    if (got_head && (status < 200 || status > 299)) {
      bool account = status == 401 || status == 403 || status == 404;
      return AttemptFailure{{net::status_message(status),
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
