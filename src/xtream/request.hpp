// The request road: one GET of "/player_api.php" per attempt with the credentials in the query,
// three attempts with pauses of 400 and 800 ms, the account check, and the caller's record
// reader. Large lists are read while they arrive, one element at a time.
#pragma once

#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "app/own_thread.hpp"
#include "common/result.hpp"
#include "json/node.hpp"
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

// An element of a large list, read into an entry: the entry, none to skip it, or stop.
struct ListTally {
  size_t skipped = 0;
};

// Own thread. One attempt of a large list: send, status, then the body read as a JSON array
// while it arrives, each element handed to element (on a thread of the attempt's own) unless
// the body is no array (then read whole, account check included). closed runs when the list is
// read, before the connection has drained.
std::optional<AttemptFailure> run_list_exchange(
    const net::HttpClient& client, const std::string& url, std::span<const std::string_view> wanted,
    const std::function<bool(json::Node&&, size_t)>& element, const std::function<void()>& closed,
    const std::function<bool()>& stop);

// Any thread. Hands the heap's free pages back to the system (malloc_trim).
void release_free_memory();

// Any thread. Pages straight from the system, and back to it (mmap, munmap); map_pages throws
// std::bad_alloc when there are none, as an allocator must.
void* map_pages(size_t bytes);
void unmap_pages(void* pages, size_t bytes);

// An allocator of whole pages: a block it frees leaves the resident set at once, where the heap
// would keep a large block it got back (glibc raises its mmap threshold after a large free).
template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) { return static_cast<T*>(map_pages(n * sizeof(T))); }
  void deallocate(T* pages, size_t n) noexcept { unmap_pages(pages, n * sizeof(T)); }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

// The entries of a list while it is read, in chunks of a fixed size: a vector that doubles
// would hold its old and its new block at once, twice the list's size at its largest.
template <class Entry>
class GatheredEntries {
 public:
  static constexpr size_t kChunkEntries = 4096;

  void push(Entry&& entry) {
    if (chunks_.empty() || chunks_.back().size() == kChunkEntries) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunkEntries);
    }
    chunks_.back().push_back(std::move(entry));
    ++size_;
  }

  // All entries in their order in one vector of their exact size; each chunk is given back as
  // soon as it is moved over.
  std::vector<Entry> take() {
    std::vector<Entry> all;
    all.reserve(size_);
    for (auto& chunk : chunks_) {
      std::move(chunk.begin(), chunk.end(), std::back_inserter(all));
      std::vector<Entry, PageAllocator<Entry>>().swap(chunk);
    }
    chunks_.clear();
    size_ = 0;
    return all;
  }

 private:
  std::vector<std::vector<Entry, PageAllocator<Entry>>> chunks_;
  size_t size_ = 0;
};

// The entries of one list attempt and how many elements were skipped.
template <class Entry>
struct ListRead {
  std::vector<Entry> entries;
  size_t skipped = 0;
};

// Called from a task. One attempt of a large list; convert turns an element into an entry or
// none (the element breaks the record rules and is skipped). Runs on threads of its own.
template <class Entry, class Convert>
asio::awaitable<AttemptResult<ListRead<Entry>>> attempt_list(
    ClientPtr client, std::string url, std::span<const std::string_view> wanted, Convert convert,
    CancelHook cancelled = {}) {
  auto work =
      [client = std::move(client), url = std::move(url), wanted, convert = std::move(convert),
       cancelled = std::move(cancelled)](app::Delivery<AttemptResult<ListRead<Entry>>>& delivery)
      -> AttemptResult<ListRead<Entry>> {
    ListRead<Entry> read;
    GatheredEntries<Entry> gathered;
    std::function<bool(json::Node&&, size_t)> element = [&](json::Node&& node, size_t index) {
      std::optional<Entry> entry = convert(std::move(node), index);
      if (entry)
        gathered.push(std::move(*entry));
      else
        ++read.skipped;
      return true;
    };
    // The waiting task first: once it is gone, nothing of its command may be reached.
    auto failure = run_list_exchange(
        *client, url, wanted, element,
        [&] {
          read.entries = gathered.take();
          delivery.deliver(std::move(read));
        },
        [&] { return delivery.abandoned() || cancel_asked(cancelled); });
    if (failure && !delivery.abandoned() && cancel_asked(cancelled)) return cancelled_failure();
    if (failure) return std::move(*failure);
    return read;
  };
  return app::run_on_own_thread<AttemptResult<ListRead<Entry>>>(std::move(work));
}

// Called from a task. The road: attempt() up to three times with the pauses, failures that only
// repeat returned at once as "<label>: <message>", the rest as "no se pudo cargar <label>
// despues de 3 intentos: <last message>" with the last failure's kind.
template <class T>
asio::awaitable<XtreamResult<T>> with_retries(
    std::string label, std::function<asio::awaitable<AttemptResult<T>>()> attempt) {
  net::CommandError last;
  for (int n = 1; n <= kAttempts; ++n) {
    auto waiting = attempt();
    AttemptResult<T> outcome = co_await std::move(waiting);
    if (outcome) co_return std::move(outcome).value();
    AttemptFailure failure = std::move(outcome).take_error();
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
