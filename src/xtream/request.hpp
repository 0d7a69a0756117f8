// The request road: one GET of "/player_api.php" per attempt with the credentials in the query,
// three attempts with pauses of 400 and 800 ms, the account check, and the caller's record
// reader. A large list is read while it arrives (list_request.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "common/result.hpp"
#include "net/command_error.hpp"
#include "net/http_client.hpp"
#include "xtream/exchange.hpp"
#include "xtream/query.hpp"

namespace lumora::xtream {

template <class T>
using XtreamResult = Result<T, net::CommandError>;
template <class T>
using AttemptResult = Result<T, AttemptFailure>;
using ClientPtr = std::shared_ptr<const net::HttpClient>;

// The most entries each item list of a fetch may hold, and the failure of a list with more: the
// entry past the bound ends the reading and the transfer at once, and the fetch fails with error
// (not retried; error.over_limit tells the caller it ends everything).
struct ListBound {
  size_t max_entries = 0;
  net::CommandError error;
};

inline constexpr int kAttempts = 3;
inline constexpr long kRetryPauseStepMs = 400;  // after attempt n the road waits n times this

// Any thread. True when text is a reply that rejects the credentials: an object whose user_info
// holds an auth that reads as the integer 0. Never fails.
bool check_xtream_auth(std::string_view text);

// Called from a task. Steps 1 to 5 of one attempt (send, status, body, account check) on a
// thread of its own: the body text, or the step's failure (cancelled_failure once cancelled
// says so).
asio::awaitable<AttemptResult<std::string>> attempt_text(ClientPtr client, std::string url,
                                                         CancelHook cancelled = {});

// Called from a task. The road: attempt() up to three times with the pauses, failures that only
// repeat returned at once as "<label>: <message>" (one that ends everything, over_limit, as it
// is), the rest as "no se pudo cargar <label> despues de 3 intentos: <last message>" with the
// last failure's kind.
template <class T>
asio::awaitable<XtreamResult<T>> with_retries(
    std::string label, std::function<asio::awaitable<AttemptResult<T>>()> attempt) {
  net::CommandError last;
  for (int n = 1; n <= kAttempts; ++n) {
    auto waiting = attempt();
    AttemptResult<T> outcome = co_await std::move(waiting);
    if (outcome) co_return std::move(outcome).value();
    AttemptFailure failure = std::move(outcome).take_error();
    if (!failure.retry && failure.error.over_limit) co_return std::move(failure.error);
    if (!failure.retry)
      co_return net::CommandError{label + ": " + failure.error.message, failure.error.kind};
    last = std::move(failure.error);
    if (n < kAttempts) {
      asio::steady_timer pause(co_await asio::this_coro::executor,
                               std::chrono::milliseconds(kRetryPauseStepMs * n));
      auto paused = pause.async_wait(asio::use_awaitable);
      co_await std::move(paused);
    }
  }
  co_return net::CommandError{"no se pudo cargar " + label + " despues de " +
                                  std::to_string(kAttempts) + " intentos: " + last.message,
                              last.kind};
}

// The record reader of a small reply: the value, or the reader's description of the fault.
template <class T>
using TextReader = std::function<Result<T>(std::string_view text)>;

// Called from a task. One attempt with the caller's reader: a text that does not read fails as
// "respuesta JSON no valida: <fault>" (Provider, retried).
template <class T>
asio::awaitable<AttemptResult<T>> attempt_record(ClientPtr client, std::string url,
                                                 TextReader<T> reader, CancelHook cancelled = {}) {
  auto waiting = attempt_text(std::move(client), std::move(url), std::move(cancelled));
  AttemptResult<std::string> text = co_await std::move(waiting);
  if (!text) co_return std::move(text).take_error();
  Result<T> value = reader(*text);
  if (!value)
    co_return AttemptFailure{
        {"respuesta JSON no valida: " + value.error(), net::CommandErrorKind::Provider}};
  co_return std::move(value).value();
}

// Called from a task. xtream_request: the whole road for one small reply.
template <class T>
asio::awaitable<XtreamResult<T>> xtream_request(ClientPtr client, std::string api_address,
                                                std::string username, std::string password,
                                                std::string action, QueryPairs extras,
                                                std::string label, TextReader<T> reader,
                                                CancelHook cancelled = {}) {
  std::string url = append_query(api_address, request_pairs(username, password, action, extras));
  std::function<asio::awaitable<AttemptResult<T>>()> attempt = [client, url, reader, cancelled] {
    return attempt_record<T>(client, url, reader, cancelled);
  };
  auto road = with_retries<T>(std::move(label), std::move(attempt));
  co_return co_await std::move(road);
}

// Called from a task. One attempt without a label (account information, series episodes): the
// body text after the account check, or the step's own message and kind.
asio::awaitable<XtreamResult<std::string>> xtream_single_request(ClientPtr client, std::string url);

}  // namespace lumora::xtream
