// The request road's attempt of a large list: the body read as a JSON array while it arrives,
// each element turned into an entry on a thread of the attempt's own, the entries gathered in
// whole pages.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "app/own_thread.hpp"
#include "common/gathered_entries.hpp"
#include "json/node.hpp"
#include "net/http_client.hpp"
#include "xtream/exchange.hpp"
#include "xtream/request.hpp"

namespace lumora::xtream {

// Own thread. One attempt of a large list: send, status, then the body read as a JSON array
// while it arrives, each element handed to element (on a thread of the attempt's own) unless
// the body is no array (then read whole, account check included). closed runs when the list is
// read, before the connection has drained.
std::optional<AttemptFailure> run_list_exchange(
    const net::HttpClient& client, const std::string& url, std::span<const std::string_view> wanted,
    const std::function<bool(json::Node&&, size_t)>& element, const std::function<void()>& closed,
    const std::function<bool()>& stop);

// The entries of one list attempt and how many elements were skipped.
template <class Entry>
struct ListRead {
  std::vector<Entry> entries;
  size_t skipped = 0;
};

// Called from a task. One attempt of a large list; convert turns an element into an entry or
// none (the element breaks the record rules and is skipped). Runs on threads of its own. An
// entry past bound.max_entries ends the reading and the transfer at once: the attempt fails with
// bound.error, not retried.
template <class Entry, class Convert>
asio::awaitable<AttemptResult<ListRead<Entry>>> attempt_list(
    ClientPtr client, std::string url, std::span<const std::string_view> wanted, Convert convert,
    ListBound bound, CancelHook cancelled = {}) {
  auto work = [client = std::move(client), url = std::move(url), wanted,
               convert = std::move(convert), bound = std::move(bound),
               cancelled =
                   std::move(cancelled)](app::Delivery<AttemptResult<ListRead<Entry>>>& delivery)
      -> AttemptResult<ListRead<Entry>> {
    ListRead<Entry> read;
    common::GatheredEntries<Entry> gathered;
    bool over_limit = false;  // parser thread until the exchange has ended
    std::function<bool(json::Node&&, size_t)> element = [&](json::Node&& node, size_t index) {
      std::optional<Entry> entry = convert(std::move(node), index);
      if (!entry) {
        ++read.skipped;
        return true;
      }
      if (gathered.size() == bound.max_entries) {
        over_limit = true;
        return false;
      }
      gathered.push(std::move(*entry));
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
    if (over_limit) return AttemptFailure{bound.error, false};
    if (failure && !delivery.abandoned() && cancel_asked(cancelled)) return cancelled_failure();
    if (failure) return std::move(*failure);
    return read;
  };
  return app::run_on_own_thread<AttemptResult<ListRead<Entry>>>(std::move(work));
}

}  // namespace lumora::xtream
