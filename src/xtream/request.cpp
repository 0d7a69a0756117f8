// The attempts of the request road: a small reply read whole, a large list read while it
// arrives on a parser thread of the attempt's own.
#include "xtream/request.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "common/pages.hpp"
#include "xtream/list_request.hpp"

namespace lumora::xtream {
namespace {

using net::CommandErrorKind;

// How much of a list may wait between the connection and the parser: enough to ride out a
// parser that falls behind for a moment, little beside the entries the list becomes.
constexpr size_t kListQueueBytes = size_t{2} * 1024 * 1024;

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

AttemptFailure rejected_credentials() {
  return AttemptFailure{{"credenciales rechazadas (auth = 0)", CommandErrorKind::Account}, false};
}

class TextSink final : public BodySink {
 public:
  bool piece(std::string_view text) override {
    text_.append(text);
    return true;
  }
  void complete() override {}
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Pieces of a list on their way from the connection to the parser.
class PieceQueue {
 public:
  // Connection thread. Waits while the parser is behind; false once it has stopped (and the
  // text is dropped).
  bool push(std::string piece) {
    if (piece.empty()) return true;  // an empty piece would read as the end
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return stopped_ || bytes_ < kListQueueBytes; });
    if (stopped_) return false;
    bytes_ += piece.size();
    pieces_.push_back(std::move(piece));
    ready_.notify_one();
    return true;
  }
  // Connection thread. No more pieces.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }
  // Any thread. Whether the parser has stopped.
  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  // Parser thread. It reads no more.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pieces_.clear();
    space_.notify_all();
  }

  // Parser thread. The next piece, valid until the next call; empty once the connection closed
  // and every piece was read. The one handed out before is released.
  std::string_view next() {
    std::unique_lock lock(mutex_);
    bytes_ -= current_.size();
    current_.clear();
    space_.notify_all();
    ready_.wait(lock, [&] { return !pieces_.empty() || closed_; });
    if (pieces_.empty()) return {};
    current_ = std::move(pieces_.front());
    pieces_.pop_front();
    return current_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<std::string> pieces_;
  std::string current_;
  size_t bytes_ = 0;
  bool closed_ = false;
  bool stopped_ = false;
};

// Looks at the first significant character: an array is parsed while it arrives, anything
// else is kept whole for the account check and the reader (which will refuse it).
class ListSink final : public BodySink {
 public:
  ListSink(std::span<const std::string_view> wanted,
           const std::function<bool(json::Node&&, size_t)>& element)
      : wanted_(wanted), element_(element) {}
  ~ListSink() override { end_parser(); }

  // false once the parser has stopped (the list failed, or is over the bound): the rest of the
  // body is not read.
  bool piece(std::string_view text) override {
    if (streaming_) return queue_.push(std::string(text));
    head_.append(text);
    if (!sniffed_) {
      size_t at = 0;
      while (at < head_.size() && is_json_space(head_[at])) ++at;
      if (at == head_.size()) return true;
      sniffed_ = true;
      if (head_[at] == '[') {
        // Nothing may leave the transfer's callback: a parser that cannot start fails the
        // attempt with the reason, and the rest of the body is not read.
        try {
          parser_ = std::thread([this] { parse(); });
        } catch (const std::system_error& e) {
          no_thread_ = e.what();
          return false;
        }
        streaming_ = true;
        const bool more = queue_.push(std::move(head_));
        head_.clear();
        return more;
      }
    }
    return true;
  }

  void complete() override { end_parser(); }

  // false once the parser has stopped, also while no piece comes to tell.
  bool wants_more() const override { return !streaming_ || !queue_.stopped(); }

  // The list failed or passed its bound: no check value makes it read.
  bool refused() const override { return streaming_ && !parsed_; }

  // Connection thread, after complete(). The tally, or the failure of the account check or of
  // the reading.
  std::optional<AttemptFailure> outcome() {
    if (no_thread_) return no_thread_failure(*no_thread_);
    Status read = Ok();
    if (streaming_) {
      read = parsed_;
    } else {
      if (check_xtream_auth(head_)) return rejected_credentials();
      read = json::read_array_elements(head_, wanted_, element_);
    }
    if (!read)
      return AttemptFailure{
          {"respuesta JSON no valida: " + read.error(), CommandErrorKind::Provider}};
    return std::nullopt;
  }

 private:
  void parse() {
    std::function<std::string_view()> next = [this] { return queue_.next(); };
    parsed_ = json::read_array_elements(next, wanted_, element_);
    queue_.stop();
  }
  void end_parser() {
    if (!parser_.joinable()) return;
    queue_.close();
    parser_.join();
  }

  std::span<const std::string_view> wanted_;
  const std::function<bool(json::Node&&, size_t)>& element_;
  bool sniffed_ = false;
  bool streaming_ = false;
  std::string head_;
  PieceQueue queue_;
  Status parsed_ = Ok();
  std::optional<std::string> no_thread_;  // why the parser did not start
  std::thread parser_;
};

}  // namespace

asio::awaitable<AttemptResult<std::string>> attempt_text(ClientPtr client, std::string url,
                                                         CancelHook cancelled) {
  auto work =
      [client = std::move(client), url = std::move(url), cancelled = std::move(cancelled)](
          app::Delivery<AttemptResult<std::string>>& delivery) -> AttemptResult<std::string> {
    TextSink sink;
    // The waiting task first: once it is gone, nothing of its command may be reached.
    auto failure = run_exchange(
        *client, url, sink, [&] { delivery.deliver(sink.take()); },
        [&] { return delivery.abandoned() || cancel_asked(cancelled); });
    if (failure && !delivery.abandoned() && cancel_asked(cancelled)) return cancelled_failure();
    if (failure) return std::move(*failure);
    return std::string();  // delivered when the body was complete
  };
  auto waiting =
      app::run_on_own_thread<AttemptResult<std::string>>(std::move(work), no_thread_failure);
  AttemptResult<std::string> text = co_await std::move(waiting);
  if (text && check_xtream_auth(*text)) co_return rejected_credentials();
  co_return text;
}

std::optional<AttemptFailure> run_list_exchange(
    const net::HttpClient& client, const std::string& url, std::span<const std::string_view> wanted,
    const std::function<bool(json::Node&&, size_t)>& element, const std::function<void()>& closed,
    const std::function<bool()>& stop) {
  ListSink sink(wanted, element);
  std::optional<AttemptFailure> read;
  bool read_done = false;
  auto failure = run_exchange(
      client, url, sink,
      [&] {
        read = sink.outcome();
        read_done = true;
        if (!read) closed();
      },
      stop);
  // The list's pieces passed through the heaps of two threads of their own; their pages go back
  // now, so the next section and the save do not stand on them.
  common::release_free_memory();
  if (failure) return failure;
  if (read_done && read) return read;
  return std::nullopt;
}

asio::awaitable<XtreamResult<std::string>> xtream_single_request(ClientPtr client,
                                                                 std::string url) {
  auto waiting = attempt_text(std::move(client), std::move(url));
  AttemptResult<std::string> text = co_await std::move(waiting);
  if (!text) co_return std::move(text).take_error().error;
  co_return std::move(text).value();
}

}  // namespace lumora::xtream
