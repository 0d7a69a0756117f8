// The windows by label: each a GtkWindow filled by one WebKitWebView of the shared web context,
// with the page bridge injected, navigation kept on our own pages and file drops refused.
#include <cstdio>

#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/shell_state.hpp"

namespace lumora::platform {
namespace {

#ifdef LUMORA_DEV_BUILD
// Builds, finds, scripts and tears down the shell's windows, kept in windows_ by label. GTK and
// WebKit signals come back through a ViewKey, whose id is looked up in windows_ again, so a late
// signal finds no window rather than a freed one. Scripts for the pages go through queue_ and run
// later on whatever windows are then left. A polite close goes from destroy through the page's
// unload handlers, or the timeout, to destroy_now; GTK's "destroy" signal then makes on_destroyed
// erase the entry. start must come before create_window, which builds views on context_.
constexpr bool kDevBuild = true;
#else
constexpr bool kDevBuild = false;
#endif

// How long a page closed by the program may take for its beforeunload handlers (they flush the
// debounced writes to local storage). A page that hangs or refuses loses its window after it.
constexpr guint kUnloadTimeoutMs = 3000;

// What a signal handler needs to find its window again; freed with the signal connection.
struct ViewKey {
  // Not owned: the shell has to outlive the connection or timeout that holds this key.
  Shell* shell;
  // An id from next_view_id_, not the label: a label can be taken again after its window is gone,
  // and a stale key must not match the newcomer.
  std::uint64_t view_id;
};

// Call it once per connection or timeout: the destroy callback deletes the key, so two of them
// sharing one would delete it twice.
gpointer new_key(Shell& shell, std::uint64_t view_id) {
  return new ViewKey{&shell, view_id};
}
void free_key(gpointer data, GClosure*) {
  delete static_cast<ViewKey*>(data);
}

// Events to the pages go to every window; the shell's queue keeps them in order with replies.
// It may outlive the shell on the back end's threads: it holds the queue, which runs nothing
// once the shell is gone.
class PageEventSink final : public app::EventSink {
 public:
  PageEventSink(Shell& shell, std::shared_ptr<MainQueue> queue)
      : shell_(&shell), queue_(std::move(queue)) {}
  // The script is built here, on the caller's thread, so the payload need not live until the queue
  // runs. The windows are listed only when the queued work runs: one opened in between gets the
  // event, one closed in between does not.
  void emit(const std::string& name, JsonText payload) override {
    queue_->post(
        [shell = shell_, script = event_script(name, payload)] { shell->evaluate_all(script); });
  }

 private:
  Shell* shell_;
  std::shared_ptr<MainQueue> queue_;
};

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "lumoracast: a page posted a message that is not a text\n");
    return;
  }
  char* text = jsc_value_to_string(value);
  // The message is tied to the view id stored at connection time, not to anything the page says
  // about itself. The text must stay allocated until this call returns; a null one is passed on as
  // empty.
  handle_page_message(*key->shell, key->view_id, text ? text : "");
  g_free(text);
}

// A null address counts as foreign, so a navigation without one is refused.
bool is_own_page(const ShellConfig& config, const char* uri) {
  return uri && origin_of(uri) == config.origin;
}

// Returns TRUE when the decision was made here and FALSE to leave it to WebKit's default.
// Navigations are settled by origin, new windows are refused, and a response is only stopped when
// its type cannot be shown.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (is_own_page(key->shell->config(), uri)) {
        webkit_policy_decision_use(decision);
      } else {
        std::fprintf(stderr, "lumoracast: navigation to %s refused\n", uri ? uri : "(none)");
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Nothing is downloaded: a response the view cannot show is dropped.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // A type the view can show takes the default path, which loads it.
      return FALSE;
    }
  }
  return FALSE;
}

// window.open and target=_blank never make a view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// TRUE keeps GTK from destroying the window by itself, which would skip the page's unload
// handlers. Only a window no longer in windows_ gets FALSE, and GTK's default then destroys it.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  ShellWindow* window = key->shell->find_view(key->view_id);
  if (!window) return FALSE;
  return key->shell->on_delete_event(*window) ? TRUE : FALSE;
}

void view_closed(WebKitWebView*, gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  key->shell->on_view_close(key->view_id);
}

// A page being closed that asks to stay gets no dialog: the program has decided already.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  ShellWindow* window = key->shell->find_view(key->view_id);
  // Other dialogs, and the leave question of a window that is not closing, fall through to
  // WebKit's own handling.
  if (!window || !window->closing ||
      webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;
  // Confirmed means leave the page, so the webkit_web_view_try_close begun by destroy can go on to
  // the "close" signal.
  webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return TRUE;
}

// Fires once: G_SOURCE_REMOVE ends the source, and GLib then frees the key through
// free_timeout_key.
gboolean unload_timed_out(gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  key->shell->on_unload_timeout(key->view_id);
  return G_SOURCE_REMOVE;
}

// Separate from free_key because a source's destroy callback takes one argument and a closure's
// takes two.
void free_timeout_key(gpointer data) {
  delete static_cast<ViewKey*>(data);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  key->shell->on_destroyed(key->view_id);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* key = static_cast<ViewKey*>(data);
  if (ShellWindow* window = key->shell->find_view(key->view_id)) {
    // new_window_state is a set of bits, so fullscreen and maximized are tested apart and may both
    // be true.
    window->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    window->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  return FALSE;
}

// Finishing the call is what hands over the value or the error, and both belong to this function,
// which releases them.
void on_evaluated(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A page that throws in its handler only loses that answer.
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
}

}  // namespace

Shell::Shell(ShellConfig config, Backend& backend, bool automation)
    : config_(std::move(config)),
      backend_(backend),
      automation_(automation),
      queue_(std::make_shared<MainQueue>()) {
  // The sink copies queue_, so the queue has to exist already; the initializer list makes it.
  event_sink_ = std::make_shared<PageEventSink>(*this, queue_);
}

Shell::~Shell() {
  // Closed before the windows go, so queued scripts no longer reach a shell being taken apart. The
  // loop below ends because destroy_now leads to on_destroyed, which erases the entry it was
  // given.
  queue_->close();
  while (!windows_.empty()) destroy_now(*windows_.begin()->second);
  if (context_) g_object_unref(context_);
}

// Creates the web context that the views share. With the data folder "/d", site data goes to
// "/d/webkit" and the cache to "/d/webkit-cache".
Status Shell::start(const std::string& data_folder) {
  std::string data_dir = data_folder + "/webkit";
  std::string cache_dir = data_folder + "/webkit-cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager, so ours is dropped even when the creation
  // failed.
  g_object_unref(manager);
  if (!context_) return Err("the web context cannot be created");
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_schemes(*this);
  if (automation_) enable_automation(*this);
  return Ok();
}

// Label, duplicate and address are checked before anything is made, so a refused call leaves no
// widget behind and uses up no view id. The returned pointer is owned by windows_ and dies with
// the window.
Result<ShellWindow*> Shell::create_window(const WindowOptions& options) {
  if (!is_valid_label(options.label)) return Err("invalid window label");
  if (find(options.label)) return Err("a window with label " + options.label + " already exists");
  auto address = page_address(config_, options.url);
  if (!address) return Err(address.error());

  auto window = std::make_unique<ShellWindow>();
  window->label = options.label;
  window->view_id = next_view_id_++;
  // Set before the bootstrap script is composed, since the script carries the token into the page.
  window->token = new_bridge_token();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string bootstrap = bootstrap_script(options.label, config_.version, window->token);
  WebKitUserScript* script =
      webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered below, so that no message can arrive with nobody
  // listening.
  g_signal_connect_data(content, "script-message-received::lumora", G_CALLBACK(on_script_message),
                        new_key(*this, window->view_id), free_key, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler(content, "lumora");

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, kDevBuild);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, kDevBuild);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  window->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  // The view took its own references to both objects; these were only the creator's.
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect_data(window->view, "decide-policy", G_CALLBACK(on_decide_policy),
                        new_key(*this, window->view_id), free_key, GConnectFlags(0));
  g_signal_connect(window->view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect_data(window->view, "close", G_CALLBACK(view_closed),
                        new_key(*this, window->view_id), free_key, GConnectFlags(0));
  g_signal_connect_data(window->view, "script-dialog", G_CALLBACK(on_script_dialog),
                        new_key(*this, window->view_id), free_key, GConnectFlags(0));
  // Files dropped on the window never reach the page, which would navigate to them.
  gtk_drag_dest_unset(GTK_WIDGET(window->view));

  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->window = top;
  GtkWindow* gtk_window = GTK_WINDOW(top);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_default_size(gtk_window, options.width, options.height);
  if (options.min_width || options.min_height) {
    GdkGeometry hints{};
    // GTK takes the two minimums together, so a missing one becomes 1: a min_width of 640 alone
    // gives 640 by 1, which leaves the height practically free.
    hints.min_width = options.min_width.value_or(1);
    hints.min_height = options.min_height.value_or(1);
    gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(gtk_window, options.resizable);
  gtk_window_set_decorated(gtk_window, options.decorations);
  gtk_window_set_keep_above(gtk_window, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk_window, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, options.skip_taskbar);
  gtk_window_set_focus_on_map(gtk_window, options.focus);
  // One coordinate alone is ignored, and the window manager places the window.
  if (options.x && options.y) gtk_window_move(gtk_window, *options.x, *options.y);
  if (options.fullscreen) gtk_window_fullscreen(gtk_window);
  if (options.maximized) gtk_window_maximize(gtk_window);
  gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(window->view));

  g_signal_connect_data(top, "delete-event", G_CALLBACK(on_window_delete),
                        new_key(*this, window->view_id), free_key, GConnectFlags(0));
  g_signal_connect_data(top, "destroy", G_CALLBACK(on_destroy), new_key(*this, window->view_id),
                        free_key, GConnectFlags(0));
  g_signal_connect_data(top, "window-state-event", G_CALLBACK(on_window_state),
                        new_key(*this, window->view_id), free_key, GConnectFlags(0));

  webkit_web_view_load_uri(window->view, address->c_str());
  if (options.visible) {
    gtk_widget_show_all(top);
  } else {
    // The view is shown inside its hidden top-level, so showing the top-level later is enough to
    // reveal the page.
    gtk_widget_show(GTK_WIDGET(window->view));
  }
  // Taken before the move below, which leaves the local pointer empty.
  ShellWindow* created = window.get();
  // Until this line find and find_view do not know the window, so a signal raised earlier in this
  // function finds none.
  windows_.emplace(options.label, std::move(window));
  return created;
}

ShellWindow* Shell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Walks all windows because the map is keyed by label. Null is an ordinary answer here: the window
// may have gone between a signal or queued script and its handling.
ShellWindow* Shell::find_view(std::uint64_t view_id) {
  for (auto& [label, window] : windows_)
    if (window->view_id == view_id) return window.get();
  return nullptr;
}

// Takes the same route as the window manager's close button: "delete-event", on_window_delete,
// then on_delete_event, where the page may still intercept it.
void Shell::request_close(ShellWindow& window) {
  gtk_window_close(GTK_WINDOW(window.window));
}

void Shell::destroy(ShellWindow& window) {
  // A second call while the page is unloading does nothing, so there is one timer per window and
  // its id is not overwritten.
  if (window.closing) return;
  window.closing = true;
  // Armed before the close is tried, so on_destroyed finds the id and can cancel it however soon
  // the page lets go.
  window.unload_timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, kUnloadTimeoutMs, unload_timed_out,
                                             new_key(*this, window.view_id), free_timeout_key);
  // Emits "close" once the page's beforeunload handlers have run and it did not refuse.
  webkit_web_view_try_close(window.view);
}

// GTK emits "destroy" during this call, and on_destroyed then frees the ShellWindow. The reference
// is dead on return, so callers must not touch the window afterwards.
void Shell::destroy_now(ShellWindow& window) {
  gtk_widget_destroy(window.window);
}

void Shell::on_view_close(std::uint64_t view_id) {
  // A page's own window.close() is not a close of ours: only a window being closed goes.
  ShellWindow* window = find_view(view_id);
  if (window && window->closing) destroy_now(*window);
}

void Shell::on_unload_timeout(std::uint64_t view_id) {
  ShellWindow* window = find_view(view_id);
  if (!window) return;
  // The running source ends by its handler's return value. Zeroing the id first keeps
  // on_destroyed, reached through destroy_now, from removing it as well.
  window->unload_timeout = 0;
  destroy_now(*window);
}

// Ok means the close has begun, not that the window is gone: it may stay for up to
// kUnloadTimeoutMs while the page unloads. A window already closing also gives Ok.
Status Shell::destroy_window(std::string_view label) {
  ShellWindow* window = find(label);
  if (!window) return Err("window " + std::string(label) + " not found");
  destroy(*window);
  return Ok();
}

bool Shell::on_delete_event(ShellWindow& window) {
  // Label and id are copied because the event below may end in the window's destruction, after
  // which the reference must not be used.
  std::string label = window.label;
  std::uint64_t view_id = window.view_id;
  on_main_window_event(*this, label, WindowEvent::kCloseRequested);
  // Looked up afresh: null means the event's handler destroyed the window, and closing means it
  // started the close itself. Either way nothing is left to do.
  ShellWindow* still = find_view(view_id);
  if (!still || still->closing) return true;
  if (still->intercept_close) {
    // The page decides; it destroys the window itself when it accepts. Nothing waits for it.
    post_script(view_id, event_script("lumora://close-requested", json_null()));
    return true;
  }
  // The window closes, once its page has run its unload handlers.
  destroy(*still);
  return true;
}

void Shell::on_destroyed(std::uint64_t view_id) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second->view_id != view_id) continue;
    // Copied because erasing the entry frees the key, and the event after it still needs the
    // label.
    std::string label = it->first;
    // A page that let go in time leaves its timer running; removing it also frees the timer's key.
    // Zero means no timer is pending.
    if (it->second->unload_timeout) g_source_remove(it->second->unload_timeout);
    // Erased before the event goes out, so its handler already finds the label free.
    windows_.erase(it);
    on_main_window_event(*this, label, WindowEvent::kDestroyed);
    break;
  }
  // The program ends when no window is left.
  if (windows_.empty() && gtk_main_level() > 0) gtk_main_quit();
}

// Queued rather than run at once, which keeps scripts in the order they were posted. The view is
// looked up when the script runs, and if it has gone by then the script is dropped.
void Shell::post_script(std::uint64_t view_id, std::string script) {
  queue_->post([this, view_id, script = std::move(script)] { evaluate(view_id, script); });
}

// The script is composed right away, since payload is only a reference and may not outlast the
// call.
void Shell::post_event_to_all(std::string name, const JsonText& payload) {
  queue_->post([this, script = event_script(name, payload)] { evaluate_all(script); });
}

void Shell::evaluate(std::uint64_t view_id, const std::string& script) {
  ShellWindow* window = find_view(view_id);
  if (!window) return;
  // Starts the script and returns without waiting; on_evaluated collects the outcome. The length
  // is passed explicitly, so the text is not measured up to a terminator.
  webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      on_evaluated, nullptr);
}

void Shell::evaluate_all(const std::string& script) {
  for (auto& [label, window] : windows_) evaluate(window->view_id, script);
}

}  // namespace lumora::platform
