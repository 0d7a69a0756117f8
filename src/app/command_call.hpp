// A page's command call, independent of the transport that carried it (the web view's
// script-message bridge, or the headless driver's standard input).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "common/json.hpp"

namespace lumora::app {

// What the page sent as the call's body: a parsed JSON value, or raw bytes it sent instead.
struct RawBody {
  std::string bytes;
};
using CallBody = std::variant<nlohmann::json, RawBody>;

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
};

// Events for every window ("player-status" and the like). Any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& name, JsonText payload) = 0;
};

}  // namespace lumora::app
