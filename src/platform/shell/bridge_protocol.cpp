// Parsing page messages and writing the answer scripts.
#include "platform/shell/bridge_protocol.hpp"
#include "common/hex.hpp"

#include <random>

namespace lumora::platform {
namespace {

// JSON allows U+2028 and U+2029 raw inside strings; written escaped, the text is also a
// valid script in every JavaScript engine.
std::string script_safe(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
        (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += json[i];
    }
  }
  return out;
}

std::string json_text(const std::string& text) {
  return script_safe(json_string(text));
}

// A value text as the script's argument: rewritten, or null when it cannot be read.
std::string value_argument(std::string_view value_json) {
  auto rewritten = rewrite_json(value_json);
  return script_safe(rewritten ? std::move(*rewritten) : std::string("null"));
}

}  // namespace

Result<PageMessage> parse_page_message(std::string_view text) {
  Json message;
  try {
    message = Json::parse(text);
  } catch (const std::exception&) {
    return Err("message is not JSON");
  }
  if (!message.is_object()) return Err("message is not an object");
  PageMessage out;
  auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return Err("message has no type");
  if (*type == "invoke") {
    out.kind = PageMessage::Kind::kInvoke;
  } else if (*type == "shell") {
    out.kind = PageMessage::Kind::kShell;
  } else {
    return Err("unknown message type");
  }
  auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned()) return Err("message has no id");
  out.id = id->get<std::uint64_t>();
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Err("message has no command");
  out.cmd = cmd->get<std::string>();
  auto args = message.find("args");
  if (args != message.end()) out.args = *args;
  auto token = message.find("token");
  if (token != message.end() && token->is_string()) out.token = token->get<std::string>();
  return out;
}

std::optional<std::string> rewrite_json(std::string_view json_text) {
  try {
    return to_json_text(OrderedJson::parse(json_text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string reply_script(std::uint64_t id, bool ok, std::string_view value_json) {
  return "window.__lumoraShell.onReply(" + std::to_string(id) + "," + (ok ? "true" : "false") +
         "," + value_argument(value_json) + ");";
}

std::string channel_script(std::string_view channel_id, std::string_view message_json) {
  bool digits = !channel_id.empty() && channel_id.size() <= 15;
  for (char c : channel_id) digits = digits && c >= '0' && c <= '9';
  std::string id = digits ? std::string(channel_id) : json_text(std::string(channel_id));
  return "window.__lumoraShell.onChannel(" + id + "," + value_argument(message_json) + ");";
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  return "window.__lumoraShell.onEvent(" + json_text(std::string(name)) + "," +
         value_argument(payload_json) + ");";
}

std::string bootstrap_script(std::string_view label, std::string_view version,
                             std::string_view token) {
  // The token stays inside this closure: only the top frame's script can stamp messages with it.
  return "(function () {\n"
         "  if (window.__lumoraShell) return;\n"
         "  var token = " +
         json_text(std::string(token)) +
         ";\n"
         "  window.__lumoraShell = {\n"
         "    label: " +
         json_text(std::string(label)) +
         ",\n"
         "    platform: { profile: \"windows\", imageBase: \"img://localhost/\" },\n"
         "    version: " +
         json_text(std::string(version)) +
         ",\n"
         "    post: function (message) {\n"
         "      var stamped = Object.assign({}, message, { token: token });\n"
         "      window.webkit.messageHandlers.lumora.postMessage(JSON.stringify(stamped));\n"
         "    },\n"
         "    onReply: function (id, ok, value) {},\n"
         "    onChannel: function (channelId, message) {},\n"
         "    onEvent: function (name, payload) {}\n"
         "  };\n"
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
