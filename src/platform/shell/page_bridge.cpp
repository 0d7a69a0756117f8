// The page bridge: a page's posted message becomes a program command for the back end's
// dispatcher or one of the shell's own commands, and the shell as the bridge's host.
#include <cstdio>

#include "commands/args.hpp"
#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/page_bridge.hpp"
#include "platform/shell/shell_state.hpp"

namespace lumora::platform {
namespace {

// Settles a page's call: the answer waits in the shell's queue behind the channel messages
// sent before it. Any thread; it holds the queue, never the shell itself.
class PageResolver final : public app::Resolver {
 public:
  PageResolver(Shell& shell, std::uint64_t view_id, std::uint64_t id)
      : shell_(&shell), queue_(shell.queue()), view_id_(view_id), id_(id) {}

 protected:
  void deliver(bool ok, JsonText json) override {
    queue_->post([shell = shell_, view_id = view_id_, script = reply_script(id_, ok, json)] {
      shell->evaluate(view_id, script);
    });
  }

 private:
  Shell* shell_;
  std::shared_ptr<MainQueue> queue_;
  std::uint64_t view_id_;
  std::uint64_t id_;
};

app::ChannelSender page_channel_sender(Shell& shell, std::uint64_t view_id) {
  return [shell = &shell, queue = shell.queue(), view_id](const std::string& channel_id,
                                                          JsonText message) {
    queue->post([shell, view_id, script = channel_script(channel_id, message)] {
      shell->evaluate(view_id, script);
    });
  };
}

// The shell's windows and back end for the page bridge.
class ShellPageHost final : public PageHost {
 public:
  explicit ShellPageHost(Shell& shell) : shell_(shell) {}

  const ShellConfig& config() const override { return shell_.config(); }

  std::optional<PageWindow> window(std::uint64_t view_id) override {
    ShellWindow* window = shell_.find_view(view_id);
    if (!window) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(window->view);
    return PageWindow{window->label, window->token, uri ? uri : ""};
  }

  void reply(std::uint64_t view_id, std::uint64_t id, bool ok, JsonText value) override {
    post_reply(shell_, view_id, id, ok, std::move(value));
  }

  void run_shell_command(std::uint64_t view_id, std::uint64_t id, const std::string& cmd,
                         const Json& args) override {
    if (ShellWindow* window = shell_.find_view(view_id))
      platform::run_shell_command(shell_, *window, id, cmd, args);
  }

  void dispatch(std::uint64_t view_id, std::uint64_t id, app::CommandCall call) override {
    call.resolver = std::make_shared<PageResolver>(shell_, view_id, id);
    call.send_channel = page_channel_sender(shell_, view_id);
    shell_.backend().dispatch(std::move(call));
  }

  void bridge_ready(std::uint64_t view_id) override { shell_.on_bridge_ready(view_id); }

 private:
  Shell& shell_;
};

}  // namespace

void post_reply(Shell& shell, std::uint64_t view_id, std::uint64_t id, bool ok,
                JsonText value_json) {
  auto resolver = std::make_shared<PageResolver>(shell, view_id, id);
  if (ok) {
    resolver->resolve(std::move(value_json));
  } else {
    resolver->reject(std::move(value_json));
  }
}

void handle_page_message(PageHost& host, std::uint64_t view_id, std::string_view text) {
  std::optional<PageWindow> window = host.window(view_id);
  if (!window) return;
  auto message = parse_page_message(text);
  if (!message) {
    std::fprintf(stderr, "lumoracast: unreadable page message refused: %s\n",
                 message.error().c_str());
    return;
  }
  // Only the top frame's bridge knows the token; a message without it is not answered, since
  // its id would belong to another frame's calls.
  if (message->token != window->token) {
    std::fprintf(stderr, "lumoracast: a message from outside the top frame was refused\n");
    return;
  }
  std::string origin = origin_of(window->uri);
  // Only our own pages get the program's events.
  if (message->kind == PageMessage::Kind::kReady) {
    if (origin == host.config().origin) host.bridge_ready(view_id);
    return;
  }
  auto refuse = [&](const std::string& error) {
    host.reply(view_id, message->id, false, json_string(error));
  };
  if (origin != host.config().origin)
    return refuse("calls are allowed only from the program's own pages");
  if (message->refusal) return refuse(*message->refusal);

  if (message->kind == PageMessage::Kind::kShell) {
    if (!is_granted(host.config(), message->cmd, window->label, origin))
      return refuse(message->cmd + " not allowed for window " + window->label);
    if (message->unreadable_arg)
      return refuse(commands::unreadable_number_error(message->cmd, *message->unreadable_arg));
    host.run_shell_command(view_id, message->id, message->cmd, message->args);
    return;
  }

  app::CommandCall call;
  call.command = message->cmd;
  call.body = message->args.is_null() ? Json::object() : std::move(message->args);
  call.unreadable_arg = std::move(message->unreadable_arg);
  call.window = window->label;
  host.dispatch(view_id, message->id, std::move(call));
}

void handle_page_message(Shell& shell, std::uint64_t view_id, std::string_view text) {
  ShellPageHost host(shell);
  handle_page_message(host, view_id, text);
}

}  // namespace lumora::platform
