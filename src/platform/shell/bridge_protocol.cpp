// Parsing page messages and writing the answer scripts.
#include "platform/shell/bridge_protocol.hpp"

#include <initializer_list>
#include <random>

#include "app/command_call.hpp"
#include "common/hex.hpp"
#include "json/reader.hpp"

namespace lumora::platform {
namespace {

std::string json_text(std::string_view text) {
  return json_string(std::string(text)).str();
}

// A script that is one call of a property path with one JSON argument, "a.b.c(json);", is read by
// the page's engine with its JSON reader and never compiled: a list page (40 KB) arrives in a
// fraction of the time the same value takes as script, and the text never needs quoting.
std::string path_call(std::string_view function, std::initializer_list<std::string_view> items) {
  size_t size = function.size() + 26;
  for (std::string_view item : items) size += item.size() + 1;
  std::string script;
  script.reserve(size);
  script += "window.__lumoraShell.";
  script += function;
  script += "([";
  bool first = true;
  for (std::string_view item : items) {
    if (!first) script += ',';
    script += item;
    first = false;
  }
  script += "]);";
  return script;
}

// A value text of another origin as the script's argument: rewritten, or null when unreadable.
JsonText rewritten(std::string_view value_json) {
  auto text = rewrite_json(value_json);
  return text ? std::move(*text) : json_null();
}

}  // namespace

Result<PageMessage> parse_page_message(std::string_view text) {
  auto read = json::read_json(text);
  if (!read) return Err("message is not JSON");
  Json& message = read->value;
  if (!message.is_object()) return Err("message is not an object");
  PageMessage out;
  auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return Err("message has no type");
  if (*type == "invoke") {
    out.kind = PageMessage::Kind::kInvoke;
  } else if (*type == "shell") {
    out.kind = PageMessage::Kind::kShell;
  } else if (*type == "ready") {
    out.kind = PageMessage::Kind::kReady;
  } else {
    return Err("unknown message type");
  }
  auto token = message.find("token");
  if (token != message.end() && token->is_string()) out.token = token->get<std::string>();
  if (out.kind == PageMessage::Kind::kReady) return out;
  auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned()) return Err("message has no id");
  out.id = id->get<std::uint64_t>();
  if (read->too_deep) {
    out.refusal = json::too_deep_error();
    return out;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Err("message has no command");
  out.cmd = cmd->get<std::string>();
  auto args = message.find("args");
  if (args != message.end()) out.args = std::move(*args);
  out.unreadable_arg = app::unreadable_argument(*read);
  return out;
}

std::optional<JsonText> rewrite_json(std::string_view json_text) {
  try {
    return to_json_text(OrderedJson::parse(json_text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string reply_script(std::uint64_t id, bool ok, const JsonText& value) {
  return path_call("takeReply", {std::to_string(id), ok ? "true" : "false", value});
}

std::string reply_script(std::uint64_t id, bool ok, std::string_view value_json) {
  return reply_script(id, ok, rewritten(value_json));
}

std::string channel_script(std::string_view channel_id, const JsonText& message) {
  bool digits = !channel_id.empty() && channel_id.size() <= 15;
  for (char c : channel_id) digits = digits && c >= '0' && c <= '9';
  std::string id = digits ? std::string(channel_id) : json_text(channel_id);
  return path_call("takeChannel", {id, message});
}

std::string channel_script(std::string_view channel_id, std::string_view message_json) {
  return channel_script(channel_id, rewritten(message_json));
}

std::string event_script(std::string_view name, const JsonText& payload) {
  return path_call("takeEvent", {json_text(name), payload});
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  return event_script(name, rewritten(payload_json));
}

std::string bootstrap_script(std::string_view label, std::string_view version,
                             std::string_view token) {
  // The token stays inside this closure: only the top frame's script can stamp messages with it.
  return "(function () {\n"
         "  if (window.__lumoraShell) return;\n"
         "  var token = " +
         json_text(token) +
         ";\n"
         "  window.__lumoraShell = {\n"
         "    label: " +
         json_text(label) +
         ",\n"
         "    platform: { profile: \"windows\", imageBase: \"img://localhost/\" },\n"
         "    version: " +
         json_text(version) +
         ",\n"
         "    post: function (message) {\n"
         "      var stamped = Object.assign({}, message, { token: token });\n"
         "      window.webkit.messageHandlers.lumora.postMessage(JSON.stringify(stamped));\n"
         "    },\n"
         "    onReply: function (id, ok, value) {},\n"
         "    onChannel: function (channelId, message) {},\n"
         "    onEvent: function (name, payload) {},\n"
         // The program's answers come in one array each (see path_call) and go on to the
         // callbacks the page set.
         "    takeReply: function (m) { this.onReply(m[0], m[1], m[2]); },\n"
         "    takeChannel: function (m) { this.onChannel(m[0], m[1]); },\n"
         "    takeEvent: function (m) { this.onEvent(m[0], m[1]); }\n"
         "  };\n"
         // The shell holds the events for this page until it knows the bridge is here.
         "  window.webkit.messageHandlers.lumora.postMessage(\n"
         "      JSON.stringify({ type: \"ready\", token: token }));\n"
         "})();\n";
}

std::string new_bridge_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    auto word = random();
    for (int j = 0; j < 8; ++j) token += kHexLower[(word >> (j * 4)) & 0xF];
  }
  return token;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace lumora::platform
