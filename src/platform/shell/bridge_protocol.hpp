// The wire protocol between a page and the shell: the messages a page posts, and the scripts
// the shell runs in a page to answer. Scripts are built only from the JSON writer's output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace lumora::platform {

// One message of a page: {"type":"invoke"|"shell","id":N,"cmd":"...","args":{...},"token":"..."},
// or {"type":"ready","token":"..."}, the bootstrap's word that the page has its bridge (no id, no
// command, never answered).
struct PageMessage {
  enum class Kind { kInvoke, kShell, kReady };
  Kind kind = Kind::kInvoke;
  std::uint64_t id = 0;
  std::string cmd;
  Json args;  // as sent; null when absent
  std::string token;
  // The error to answer instead of running the call: it nests deeper than kMaxJsonDepth (its
  // command then need not be readable).
  std::optional<std::string> refusal;
  // The argument holding a number out of range, which the call answers with its error.
  std::optional<std::string> unreadable_arg;
};

// The message in a page's text, or why it cannot be answered (no type, id or command to answer).
// Read with read_json: lone surrogates and invalid UTF-8 as U+FFFD, depth limited. Any thread.
Result<PageMessage> parse_page_message(std::string_view text);

// The JSON text of any value text, written again by our own writer; nullopt when unreadable.
// Keys keep their order. Any thread.
std::optional<JsonText> rewrite_json(std::string_view json_text);

// The scripts that answer a page. A value our writer made goes in as it is; text of any other
// origin is written again first (null when unreadable), so it never reaches the page as code.
// Any thread.
// window.__lumoraShell.takeReply([id, ok, value]), which calls onReply(id, ok, value).
std::string reply_script(std::uint64_t id, bool ok, const JsonText& value);
std::string reply_script(std::uint64_t id, bool ok, std::string_view value_json);
// takeChannel([channelId, message]), for onChannel; an id of digits goes as a number.
std::string channel_script(std::string_view channel_id, const JsonText& message);
std::string channel_script(std::string_view channel_id, std::string_view message_json);
// takeEvent([name, payload]), for onEvent.
std::string event_script(std::string_view name, const JsonText& payload);
std::string event_script(std::string_view name, std::string_view payload_json);

// The script injected at document start into the top frame of a window's web view. Once it has
// installed window.__lumoraShell, it posts the ready message.
std::string bootstrap_script(std::string_view label, std::string_view version,
                             std::string_view token);

// A fresh random token (32 hex digits) that ties posted messages to the top frame. Any thread.
std::string new_bridge_token();

// Whether an event name is one a page may use: 1 to 128 of A-Z a-z 0-9 - / : _. Any thread.
bool is_valid_event_name(std::string_view name);

}  // namespace lumora::platform
