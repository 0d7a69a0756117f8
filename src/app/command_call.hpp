// A page's command call, independent of the transport that carried it (the web view's
// script-message bridge, or the headless driver's standard input).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "common/json.hpp"
#include "json/reader.hpp"

namespace lumora::app {

// What the page sent as the call's body: a parsed JSON value, or raw bytes it sent instead.
struct RawBody {
  std::string bytes;
};
using CallBody = std::variant<Json, RawBody>;

// Settles one pending call of the page. Exactly one of resolve/reject takes effect; later calls
// are ignored. Any thread.
class Resolver {
 public:
  virtual ~Resolver() = default;
  // value: the reply's JSON text.
  void resolve(JsonText value) { settle(true, std::move(value)); }
  // error: the error value's JSON text (for the program's commands, one JSON string).
  void reject(JsonText error) { settle(false, std::move(error)); }
  bool settled() const { return settled_.load(); }

 protected:
  // Called once, on the thread that settled the call; the transport takes it from here.
  virtual void deliver(bool ok, JsonText json) = 0;

 private:
  void settle(bool ok, JsonText json) {
    if (settled_.exchange(true)) return;
    deliver(ok, std::move(json));
  }
  std::atomic<bool> settled_{false};
};

// Sends one message on one of the call's channels; messages of one channel arrive in the order
// they were sent and before the call's reply. Any thread.
using ChannelSender = std::function<void(const std::string& channel_id, JsonText message)>;

struct CommandCall {
  std::string command;
  CallBody body;
  std::string window;  // label of the calling window, taken from the transport, never the page
  std::shared_ptr<Resolver> resolver;
  ChannelSender send_channel;
  // The argument that held a number the transport could not read (null in body): the call is
  // answered with its argument error instead of running.
  std::optional<std::string> unreadable_arg;
};

// The argument of a message read by read_json whose arguments (its member "args") held a
// number out of range: the key under "args", or "args" itself. Any thread.
inline std::optional<std::string> unreadable_argument(const json::JsonRead& message) {
  const auto& path = message.unreadable_number;
  if (!path || path->empty() || (*path)[0] != "args") return std::nullopt;
  return path->size() > 1 ? (*path)[1] : (*path)[0];
}

// Events for every window ("player-status" and the like). Any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& name, JsonText payload) = 0;
};

}  // namespace lumora::app
