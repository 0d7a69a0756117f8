// The page bridge: what the shell does with a message a page posted. A call carries the label
// of the window whose web view posted it, never one the page names; only the top frame (which
// alone knows the window's token) of our own pages may call at all. The decisions stand apart
// from GTK behind PageHost, which the shell implements and tests replace with a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_call.hpp"
#include "common/json.hpp"
#include "platform/shell/config.hpp"

namespace lumora::platform {

// The window that posted a message, as the shell knows it.
struct PageWindow {
  std::string label;
  std::string token;  // the one its top frame stamps each message with
  std::string uri;    // the address its page shows
};

// The shell as the page bridge sees it. Main thread only.
class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual const ShellConfig& config() const = 0;
  // The window of the view, or nothing once it is gone.
  virtual std::optional<PageWindow> window(std::uint64_t view_id) = 0;
  // Answers call id of the view's page with value (ok) or an error value.
  virtual void reply(std::uint64_t view_id, std::uint64_t id, bool ok, JsonText value) = 0;
  // Runs one of the shell's own commands for the view's window; it answers call id itself.
  virtual void run_shell_command(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
                                 const Json& args) = 0;
  // Hands a program command to the back end; the host gives it its resolver and channels.
  virtual void dispatch(std::uint64_t view_id, std::uint64_t id, app::CommandCall call) = 0;
  // The view's page has its bridge: events may go to it.
  virtual void bridge_ready(std::uint64_t view_id) = 0;
};

// Reads one message the view's page posted and answers it: a message without the window's
// token, or whose type, id or command cannot be read, gets no answer (its id may belong to
// another frame); every other one exactly one, but the ready message, which marks the bridge of
// one of our own pages ready and gets none. Main thread.
void handle_page_message(PageHost& host, std::uint64_t view_id, std::string_view text);

}  // namespace lumora::platform
