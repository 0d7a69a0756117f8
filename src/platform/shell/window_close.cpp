// How a window goes. A close request (the window manager's, or the page's "window.close") asks the
// page first when it intercepts closes; a destroy lets the page run its beforeunload handlers,
// for kUnloadTimeoutMs at most, then the window is gone. Each window's states:
//   open     -> closing:   destroy (the page's unload handlers run)
//   closing  -> destroyed: on_view_close (the page let go) or on_unload_timeout
//   any      -> destroyed: destroy_now (the shell goes, or the back end destroys it), then
//                          on_destroyed forgets it
#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/shell_state.hpp"
#include "platform/shell/view_key.hpp"

namespace lumora::platform {
namespace {

// How long a page closed by the program may take for its beforeunload handlers (they flush the
// debounced writes to local storage). A page that hangs or refuses loses its window after it.
constexpr guint kUnloadTimeoutMs = 3000;

gboolean unload_timed_out(gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  key->shell->on_unload_timeout(key->view_id);
  return G_SOURCE_REMOVE;
}

}  // namespace

void Shell::request_close(ShellWindow& window) {
  gtk_window_close(GTK_WINDOW(window.window));
}

void Shell::destroy(ShellWindow& window) {
  if (window.closing) return;
  window.closing = true;
  // The video window this one holds moves out while both windows are still there.
  backend_.window_closing(window.label);
  window.unload_timeout =
      add_view_timeout(kUnloadTimeoutMs, unload_timed_out, *this, window.view_id);
  // Emits "close" once the page's beforeunload handlers have run and it did not refuse.
  webkit_web_view_try_close(window.view);
}

void Shell::destroy_now(ShellWindow& window) {
  backend_.window_closing(window.label);
  gtk_widget_destroy(window.window);
}

Status Shell::destroy_window(std::string_view label) {
  ShellWindow* window = find(label);
  if (!window) return Err("window " + std::string(label) + " not found");
  // The back end's destroy ("pip" going with "main") runs nothing of the page and waits for
  // nothing.
  destroy_now(*window);
  return Ok();
}

void Shell::on_view_close(std::uint64_t view_id) {
  // A page's own window.close() is not a close of ours: only a window being closed goes.
  ShellWindow* window = find_view(view_id);
  if (window && window->closing) destroy_now(*window);
}

void Shell::on_unload_timeout(std::uint64_t view_id) {
  ShellWindow* window = find_view(view_id);
  if (!window) return;
  window->unload_timeout = 0;
  destroy_now(*window);
}

bool Shell::on_delete_event(ShellWindow& window) {
  std::string label = window.label;
  std::uint64_t view_id = window.view_id;
  app::on_main_window_event(*this, label, app::WindowEvent::kCloseRequested);
  ShellWindow* still = find_view(view_id);
  if (!still || still->closing) return true;
  if (still->intercept_close) {
    // The page decides; it destroys the window itself when it accepts. Nothing waits for it.
    post_event(view_id, event_script("lumora://close-requested", json_null()));
    return true;
  }
  // The window closes, once its page has run its unload handlers.
  destroy(*still);
  return true;
}

void Shell::on_destroyed(std::uint64_t view_id) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second->view_id != view_id) continue;
    std::string label = it->first;
    if (it->second->unload_timeout) g_source_remove(it->second->unload_timeout);
    windows_.erase(it);
    app::on_main_window_event(*this, label, app::WindowEvent::kDestroyed);
    break;
  }
  // The program ends when no window is left.
  if (windows_.empty() && gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace lumora::platform
