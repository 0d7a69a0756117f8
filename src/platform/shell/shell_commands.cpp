// The shell's own commands: window operations, windows made by the page, events between
// pages and the application's version; the update plugin's go to the plugin. The permission
// check has passed before any runs.
#include <utility>

#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/shell_state.hpp"
#include "platform/shell/update_plugin.hpp"

namespace lumora::platform {
namespace {

using Reply = Result<JsonText>;  // the JSON text of the value, or the error text
using Handler = Reply (*)(Shell&, ShellWindow& caller, const Json& args);

// Finds a required argument without copying it: the pointer leads into args and is valid only as
// long as args is. Arguments that are not an object give the same error as a missing key, while a
// key set to null counts as present and is left to the caller's type check.
Result<const Json*> member(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key))
    return Err(std::string("missing required key ") + key);
  return &args[key];
}

// Takes true or false and converts nothing: 1 and "true" are both errors.
Result<bool> bool_arg(const Json& args, const char* key) {
  auto value = member(args, key);
  if (!value) return Err(value.error());
  if (!(*value)->is_boolean()) return Err(std::string(key) + " must be a boolean");
  return (*value)->get<bool>();
}

// Returns a copy, so the text may outlive args. An empty text is accepted; a number is not turned
// into one.
Result<std::string> text_arg(const Json& args, const char* key) {
  auto value = member(args, key);
  if (!value) return Err(value.error());
  if (!(*value)->is_string()) return Err(std::string(key) + " must be a text");
  return (*value)->get<std::string>();
}

// Resolves "label" for the commands that act on a named window instead of the caller. The window
// stays the shell's, so the pointer is for use within the command.
Result<ShellWindow*> target(Shell& shell, const Json& args) {
  auto label = text_arg(args, "label");
  if (!label) return Err(label.error());
  ShellWindow* window = shell.find(*label);
  if (!window) return Err("window " + *label + " not found");
  return window;
}

// The pointer's place on the screen, where a drag the page asked for starts.
void pointer_position(GtkWidget* widget, int& x, int& y) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Set first, so a display without a seat or pointer yields 0, 0 instead of unset values.
  x = y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
}

// Only makes the request, which the page may take over, so a null reply does not mean that the
// window has closed.
Reply close(Shell& shell, ShellWindow& caller, const Json&) {
  shell.request_close(caller);
  return json_null();
}

Reply destroy(Shell& shell, ShellWindow& caller, const Json&) {
  shell.destroy(caller);
  return json_null();
}

// Asks GTK for the change and leaves caller.fullscreen alone: the window manager decides, and may
// do so after the reply.
Reply set_fullscreen(Shell&, ShellWindow& caller, const Json& args) {
  auto fullscreen = bool_arg(args, "fullscreen");
  if (!fullscreen) return Err(fullscreen.error());
  if (*fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(caller.window));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(caller.window));
  }
  return json_null();
}

// Reads the recorded state, so right after set_fullscreen it can still give the earlier value.
Reply is_fullscreen(Shell&, ShellWindow& caller, const Json&) {
  return to_json_text(Json(caller.fullscreen));
}

Reply start_dragging(Shell&, ShellWindow& caller, const Json&) {
  int x = 0, y = 0;
  pointer_position(caller.window, x, y);
  // Button 1 is the primary one, which the user is taken to be holding. The command carries no
  // input event, hence the current time in place of an event's timestamp.
  gtk_window_begin_move_drag(GTK_WINDOW(caller.window), 1, x, y, GDK_CURRENT_TIME);
  return json_null();
}

// Looks the direction up by its exact name: "NorthEast" drags the top right corner, while
// "northeast" is an error and starts no drag.
Reply start_resize_dragging(Shell&, ShellWindow& caller, const Json& args) {
  static const std::pair<const char*, GdkWindowEdge> kEdges[] = {
      {"North", GDK_WINDOW_EDGE_NORTH},
      {"South", GDK_WINDOW_EDGE_SOUTH},
      {"East", GDK_WINDOW_EDGE_EAST},
      {"West", GDK_WINDOW_EDGE_WEST},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
      {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
      {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
  };
  auto direction = text_arg(args, "direction");
  if (!direction) return Err(direction.error());
  for (const auto& [name, edge] : kEdges) {
    if (*direction != name) continue;
    int x = 0, y = 0;
    pointer_position(caller.window, x, y);
    gtk_window_begin_resize_drag(GTK_WINDOW(caller.window), edge, 1, x, y, GDK_CURRENT_TIME);
    return json_null();
  }
  return Err("unknown resize direction " + *direction);
}

// Picks the direction from the recorded state, which this command does not write itself.
Reply toggle_maximize(Shell&, ShellWindow& caller, const Json&) {
  if (caller.maximized) {
    gtk_window_unmaximize(GTK_WINDOW(caller.window));
  } else {
    gtk_window_maximize(GTK_WINDOW(caller.window));
  }
  return json_null();
}

Reply create(Shell& shell, ShellWindow&, const Json& args) {
  auto label = text_arg(args, "label");
  if (!label) return Err(label.error());
  // Reading "options" needs args to be an object, or value() would throw; text_arg has made sure
  // of that above. Absent options reach the parser as null.
  auto options = parse_window_options(*label, args.value("options", Json()));
  if (!options) return Err(options.error());
  auto created = shell.create_window(*options);
  if (!created) return Err(created.error());
  return json_null();
}

// A label without a window is a normal answer here, false, where the target commands report an
// error.
Reply exists(Shell& shell, ShellWindow&, const Json& args) {
  auto label = text_arg(args, "label");
  if (!label) return Err(label.error());
  return to_json_text(Json(shell.find(*label) != nullptr));
}

// Acts on the window named by "label", which may be the caller's own or another. As with close,
// the page in that window may take the request over.
Reply target_close(Shell& shell, ShellWindow&, const Json& args) {
  auto window = target(shell, args);
  if (!window) return Err(window.error());
  shell.request_close(**window);
  return json_null();
}

// Skips the close request, so the target's intercept_close has no say.
Reply target_destroy(Shell& shell, ShellWindow&, const Json& args) {
  auto window = target(shell, args);
  if (!window) return Err(window.error());
  shell.destroy(**window);
  return json_null();
}

// Sets the flag for the calling window alone; a page cannot change how another window closes.
Reply intercept_close(Shell&, ShellWindow& caller, const Json& args) {
  auto enabled = bool_arg(args, "enabled");
  if (!enabled) return Err(enabled.error());
  caller.intercept_close = *enabled;
  return json_null();
}

// Both event commands read the name through here, so no unchecked name gets into an event script.
Result<std::string> event_name(const Json& args) {
  auto name = text_arg(args, "event");
  if (!name) return Err(name.error());
  if (!is_valid_event_name(*name)) return Err("invalid event name " + *name);
  return name;
}

// A missing payload becomes null, so the pages' handlers get the same value whether it was left
// out or sent as null.
JsonText payload(const Json& args) {
  return args.contains("payload") ? to_json_text(args["payload"]) : json_null();
}

Reply emit(Shell& shell, ShellWindow&, const Json& args) {
  auto name = event_name(args);
  if (!name) return Err(name.error());
  // Goes to every window, the caller's included, and is queued before the reply to this call is
  // posted.
  shell.post_event_to_all(*name, payload(args));
  return json_null();
}

Reply emit_to(Shell& shell, ShellWindow&, const Json& args) {
  auto name = event_name(args);
  if (!name) return Err(name.error());
  // Leaving the label out is an error, although a label that names no window is not.
  auto label = text_arg(args, "label");
  if (!label) return Err(label.error());
  // Like an event to every window, an event to a window that is not there reaches nobody.
  if (ShellWindow* window = shell.find(*label))
    shell.post_event(window->view_id, event_script(*name, payload(args)));
  return json_null();
}

Reply version(Shell& shell, ShellWindow&, const Json&) {
  return json_string(shell.config().version);
}

// The names pages call, compared exactly. A handler can be reached only through its entry here,
// and a name that UpdatePlugin::handles claims never gets as far as this table.
const std::pair<const char*, Handler> kCommands[] = {
    {"window.close", close},
    {"window.destroy", destroy},
    {"window.set_fullscreen", set_fullscreen},
    {"window.is_fullscreen", is_fullscreen},
    {"window.start_dragging", start_dragging},
    {"window.start_resize_dragging", start_resize_dragging},
    {"window.toggle_maximize", toggle_maximize},
    {"window.create", create},
    {"window.exists", exists},
    {"window.target_close", target_close},
    {"window.target_destroy", target_destroy},
    {"window.intercept_close", intercept_close},
    {"event.emit", emit},
    {"event.emit_to", emit_to},
    {"app.version", version},
};

}  // namespace

// Sends a call to the update plugin or to the handler in the table, and turns the handler's result
// into the reply: a value as success, an error as its text.
void run_shell_command(Shell& shell, ShellWindow& caller, std::uint64_t id, const std::string& cmd,
                       const Json& args) {
  // Copied before the handler runs, because the handler may destroy the caller; the replies below
  // must not read it afterwards.
  std::uint64_t view_id = caller.view_id;
  if (UpdatePlugin::handles(cmd)) {
    // The plugin answers by itself, often from a thread of its own after this has returned, so
    // nothing is posted here.
    if (UpdatePlugin* updater = shell.updater()) return updater->run(view_id, id, cmd, args);
    return post_reply(shell, view_id, id, false, json_string("the update plugin is not running"));
  }
  for (const auto& [name, handler] : kCommands) {
    if (cmd != name) continue;
    // A window that destroyed itself never sees its reply: its view is gone when the queue
    // runs.
    Reply reply = handler(shell, caller, args);
    if (reply) {
      post_reply(shell, view_id, id, true, std::move(*reply));
    } else {
      post_reply(shell, view_id, id, false, json_string(reply.error()));
    }
    return;
  }
  // Reached when neither the plugin nor the table knows the name; the page gets an error instead
  // of waiting for an answer.
  post_reply(shell, view_id, id, false, json_string(cmd + " not allowed"));
}

}  // namespace lumora::platform
