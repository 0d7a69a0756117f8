// The page bridge: a page's posted message becomes a program command for the back end's
// dispatcher or one of the shell's own commands. Every call carries the label of the window
// whose web view posted it, and only our own pages in a top frame may call at all.
#include <cstdio>

#include "commands/args.hpp"
#include "platform/shell/bridge_protocol.hpp"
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

void handle_page_message(Shell& shell, std::uint64_t view_id, std::string_view text) {
  ShellWindow* window = shell.find_view(view_id);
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
  const char* uri = webkit_web_view_get_uri(window->view);
  std::string origin = origin_of(uri ? uri : "");
  if (origin != shell.config().origin) {
    post_reply(shell, view_id, message->id, false,
               json_string("calls are allowed only from the program's own pages"));
    return;
  }

  if (message->refusal) {
    post_reply(shell, view_id, message->id, false, json_string(*message->refusal));
    return;
  }

  if (message->kind == PageMessage::Kind::kShell) {
    if (!is_granted(shell.config(), message->cmd, window->label, origin)) {
      post_reply(shell, view_id, message->id, false,
                 json_string(message->cmd + " not allowed for window " + window->label));
      return;
    }
    if (message->unreadable_arg) {
      post_reply(
          shell, view_id, message->id, false,
          json_string(commands::unreadable_number_error(message->cmd, *message->unreadable_arg)));
      return;
    }
    run_shell_command(shell, *window, message->id, message->cmd, message->args);
    return;
  }

  app::CommandCall call;
  call.command = message->cmd;
  call.body = message->args.is_null() ? Json::object() : std::move(message->args);
  call.unreadable_arg = std::move(message->unreadable_arg);
  call.window = window->label;
  call.resolver = std::make_shared<PageResolver>(shell, view_id, message->id);
  call.send_channel = page_channel_sender(shell, view_id);
  shell.backend().dispatch(std::move(call));
}

}  // namespace lumora::platform
