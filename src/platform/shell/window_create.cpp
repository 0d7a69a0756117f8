// Making a window: a GtkWindow filled by one WebKitWebView of the shared web context, with the
// page bridge injected into its top frame, navigation kept on our own pages and file drops
// refused. create_window runs the steps in order; each signal goes through connect_view_signal.
#include <cstdio>

#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/shell_state.hpp"
#include "platform/shell/view_key.hpp"

namespace lumora::platform {
namespace {

#ifdef LUMORA_DEV_BUILD
constexpr bool kDevBuild = true;
#else
constexpr bool kDevBuild = false;
#endif

// The web view's signals.

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, ViewKey* key) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "lumoracast: a page posted a message that is not a text\n");
    return;
  }
  char* text = jsc_value_to_string(value);
  handle_page_message(*key->shell, key->view_id, text ? text : "");
  g_free(text);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, ViewKey* key) {
  return decide_policy(key->shell->config(), decision, type) ? TRUE : FALSE;
}

// window.open and target=_blank never make a view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, ViewKey*) {
  return nullptr;
}

// A new page is not the one that had the bridge: what is sent to it waits for its own.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ViewKey* key) {
  key->shell->on_load_changed(key->view_id, event);
}

void on_view_close(WebKitWebView*, ViewKey* key) {
  key->shell->on_view_close(key->view_id);
}

// A page being closed that asks to stay gets no dialog: the program has decided already.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, ViewKey* key) {
  ShellWindow* window = key->window();
  if (!window || !window->closing ||
      webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;
  webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return TRUE;
}

// The top-level window's signals.

gboolean on_window_delete(GtkWidget*, GdkEvent*, ViewKey* key) {
  ShellWindow* window = key->window();
  if (!window) return FALSE;
  return key->shell->on_delete_event(*window) ? TRUE : FALSE;
}

void on_window_destroy(GtkWidget*, ViewKey* key) {
  key->shell->on_destroyed(key->view_id);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, ViewKey* key) {
  if (ShellWindow* window = key->window()) {
    window->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    window->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  return FALSE;
}

// Step 1: the content manager, with the bridge script at document start of the top frame and
// the handler of the messages it posts.
WebKitUserContentManager* make_content_manager(Shell& shell, const ShellWindow& window) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string bootstrap = bootstrap_script(window.label, shell.config().version, window.token);
  WebKitUserScript* script =
      webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  connect_view_signal(content, "script-message-received::lumora", G_CALLBACK(on_script_message),
                      shell, window.view_id);
  webkit_user_content_manager_register_script_message_handler(content, "lumora");
  return content;
}

// Step 2: the view's settings: developer tools only in development builds, no windows opened by
// script, no navigation gestures, and GL compositing only where GL runs in hardware.
WebKitSettings* make_settings(const Shell& shell) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, kDevBuild);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, kDevBuild);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (!shell.gl_compositing())
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// Step 3: the web view and its signals.
WebKitWebView* make_web_view(Shell& shell, const ShellWindow& window) {
  WebKitUserContentManager* content = make_content_manager(shell, window);
  WebKitSettings* settings = make_settings(shell);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context(),
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation",
                                            shell.automation() ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  connect_view_signal(view, "decide-policy", G_CALLBACK(on_decide_policy), shell, window.view_id);
  connect_view_signal(view, "create", G_CALLBACK(on_create), shell, window.view_id);
  connect_view_signal(view, "load-changed", G_CALLBACK(on_load_changed), shell, window.view_id);
  connect_view_signal(view, "close", G_CALLBACK(on_view_close), shell, window.view_id);
  connect_view_signal(view, "script-dialog", G_CALLBACK(on_script_dialog), shell, window.view_id);
  // Files dropped on the window never reach the page, which would navigate to them.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  return view;
}

// Step 4: the top-level window as the options describe it.
GtkWidget* make_top_level(const WindowOptions& options) {
  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(top);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_default_size(gtk_window, options.width, options.height);
  if (options.min_width || options.min_height) {
    GdkGeometry hints{};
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
  if (options.x && options.y) gtk_window_move(gtk_window, *options.x, *options.y);
  if (options.fullscreen) gtk_window_fullscreen(gtk_window);
  if (options.maximized) gtk_window_maximize(gtk_window);
  return top;
}

// Step 5: the window's own signals: close requests, its end, its state.
void connect_top_level(Shell& shell, GtkWidget* top, std::uint64_t view_id) {
  connect_view_signal(top, "delete-event", G_CALLBACK(on_window_delete), shell, view_id);
  connect_view_signal(top, "destroy", G_CALLBACK(on_window_destroy), shell, view_id);
  connect_view_signal(top, "window-state-event", G_CALLBACK(on_window_state), shell, view_id);
}

}  // namespace

Result<ShellWindow*> Shell::create_window(const WindowOptions& options) {
  if (!is_valid_label(options.label)) return Err("invalid window label");
  if (find(options.label)) return Err("a window with label " + options.label + " already exists");
  auto address = page_address(config_, options.url);
  if (!address) return Err(address.error());

  auto window = std::make_unique<ShellWindow>();
  window->label = options.label;
  window->view_id = next_view_id_++;
  window->token = new_bridge_token();
  window->view = make_web_view(*this, *window);
  window->window = make_top_level(options);
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  connect_top_level(*this, window->window, window->view_id);

  // Step 6: the page, and the window shown unless the options keep it hidden.
  webkit_web_view_load_uri(window->view, address->c_str());
  if (options.visible) {
    gtk_widget_show_all(window->window);
  } else {
    gtk_widget_show(GTK_WIDGET(window->view));
  }
  ShellWindow* created = window.get();
  windows_.emplace(options.label, std::move(window));
  return created;
}

}  // namespace lumora::platform
