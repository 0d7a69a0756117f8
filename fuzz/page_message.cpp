// The page bridge's message parser and the answer scripts built from what it read, and from
// value texts of any origin, which are written again before they reach a page.
#include <string>

#include "common/json.hpp"
#include "fuzz_check.hpp"
#include "platform/shell/bridge_protocol.hpp"

using namespace lumora;

namespace {

// A script is its call's head, one argument that reads as a JSON array starting with args_head,
// and ");".
void check_script(const std::string& script, std::string_view head, std::string_view args_head) {
  FUZZ_CHECK(script.starts_with(head) && script.ends_with(");"));
  std::string_view rest = std::string_view(script).substr(head.size());
  rest.remove_suffix(2);
  FUZZ_CHECK(rest.starts_with("[") && rest.substr(1).starts_with(args_head));
  FUZZ_CHECK(Json::accept(rest));
  // Raw line separators end a script line in older engines.
  FUZZ_CHECK(rest.find("\xE2\x80\xA8") == std::string_view::npos &&
             rest.find("\xE2\x80\xA9") == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (auto message = platform::parse_page_message(text)) {
    const JsonText args = to_json_text(message->args);
    const std::string id = std::to_string(message->id);
    check_script(platform::reply_script(message->id, true, args), "window.__lumoraShell.takeReply(",
                 id + ",true,");
    if (platform::is_valid_event_name(message->cmd))
      check_script(platform::event_script(message->cmd, args), "window.__lumoraShell.takeEvent(",
                   to_json_text(Json(message->cmd)).str() + ",");
    const std::string channel = platform::channel_script(message->token, args);
    FUZZ_CHECK(channel.starts_with("window.__lumoraShell.takeChannel([") &&
               channel.ends_with(");"));
  }
  // Value texts of another origin.
  if (auto rewritten = platform::rewrite_json(text)) FUZZ_CHECK(Json::accept(rewritten->str()));
  check_script(platform::reply_script(7, false, text), "window.__lumoraShell.takeReply(",
               "7,false,");
  check_script(platform::event_script("player-status", text), "window.__lumoraShell.takeEvent(",
               "\"player-status\",");
  return 0;
}
