// One GET of the provider on the calling (own) thread: status check, the body read up to the end
// of its first JSON value as valid UTF-8 pieces, the grace for the rest (a coded body's rest
// read to the end of its coding), and the failure of each step with its kind and message.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/command_error.hpp"
#include "net/http_client.hpp"

namespace lumora::xtream {

// The body after its first JSON value is ignored; after that value has closed, the reader waits
// this long at most for the body to end (the connection can then be reused). Not for a body in a
// content coding, which is read to the coding's end.
inline constexpr long kBodyGraceMs = 100;

// A provider-API body above this fails (as M3U downloads do).
inline constexpr uint64_t kMaxProviderBodyBytes = 256ull * 1024 * 1024;

// A failed step of one attempt; retry false for the failures that would only repeat.
struct AttemptFailure {
  net::CommandError error;
  bool retry = true;
};

// The import's cancel, asked while a request runs (with the client's progress calls: often while
// data flows, about once a second while nothing arrives); true ends the request at once. Empty:
// never cancelled.
using CancelHook = std::function<bool()>;

// The failure of a request the cancel ended: "alta cancelada", kind Cancelled, not retried.
inline AttemptFailure cancelled_failure() {
  return AttemptFailure{{"alta cancelada", net::CommandErrorKind::Cancelled}, false};
}

// The failure of a request that got no thread of its own (net::no_thread_error), not retried.
inline AttemptFailure no_thread_failure(const std::string& reason) {
  return AttemptFailure{net::no_thread_error(reason), false};
}

// True when cancelled is set and says so.
inline bool cancel_asked(const CancelHook& cancelled) {
  return cancelled && cancelled();
}

// Receives the body of an accepted response as valid UTF-8 (mark removed), piece by piece.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // false stops the transfer (the sink has what it needs or has failed).
  virtual bool piece(std::string_view text) = 0;
  // The body is complete: its first value closed, or it ended.
  virtual void complete() = 0;
  // Asked also while nothing arrives: false once the sink will take no more (its reader has
  // stopped on its own), which ends the transfer at once, whatever the body does after.
  virtual bool wants_more() const { return true; }
  // After complete(): true when the body fails whatever follows (its reader refused the value),
  // so a coded body is not read on to the end of its coding.
  virtual bool refused() const { return false; }
};

// Own thread. GETs url through client into sink. closed runs once when the body is complete (the
// value closed, the body ended, or the sink wants no more), possibly while the connection still
// drains for up to kBodyGraceMs; for a reply in a content coding, only once the coding has ended
// whole (the bytes after the value decoded but never parsed), unless the sink refused it. stop is
// asked now and then and ends the transfer when true. The failure of the send, status or body
// step, or none.
std::optional<AttemptFailure> run_exchange(const net::HttpClient& client, const std::string& url,
                                           BodySink& sink, const std::function<void()>& closed,
                                           const std::function<bool()>& stop);

}  // namespace lumora::xtream
