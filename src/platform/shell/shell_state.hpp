// The desktop shell's state shared by its files: the configuration, the web context, the
// windows by label and the queue of answers to pages. Main thread only, unless a member says so.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/window_events.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/shell/backend.hpp"
#include "platform/shell/config.hpp"
#include "platform/shell/main_queue.hpp"
#include "platform/shell/page_gate.hpp"

namespace lumora::platform {

class UpdatePlugin;

// One window of the program and the web view that fills it.
struct ShellWindow {
  std::string label;
  GtkWidget* window = nullptr;    // owned by GTK; destroyed with gtk_widget_destroy
  WebKitWebView* view = nullptr;  // child of window
  std::uint64_t view_id = 0;      // never reused: answers for a destroyed view are dropped
  std::string token;              // stamps the messages of this view's top frame
  bool intercept_close = false;   // the page answers close requests itself
  bool closing = false;           // its page runs its unload handlers before the destroy
  guint unload_timeout = 0;       // the bounded wait for them; 0 when none runs
  bool fullscreen = false;
  bool maximized = false;
  PageGate gate;  // whether its page has the bridge, and the scripts that wait for it
};

class Shell final : public app::WindowRegistry {
 public:
  Shell(ShellConfig config, Backend& backend, bool automation);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the web context with its persistent data in data_folder and registers the schemes.
  Status start(const std::string& data_folder);
  // Creates a window with its web view and loads its page.
  Result<ShellWindow*> create_window(const WindowOptions& options);
  ShellWindow* find(std::string_view label);
  ShellWindow* find_view(std::uint64_t view_id);
  // A close request, as from the window manager: the page may take it over.
  void request_close(ShellWindow& window);
  // Destroys the window without a close request its page could refuse. The page first runs its
  // beforeunload handlers; the window goes when it answers, or after kUnloadTimeoutMs at most.
  void destroy(ShellWindow& window);

  // WindowRegistry, for the back end's window-event handler.
  bool exists(std::string_view label) override { return find(label) != nullptr; }
  Status destroy_window(std::string_view label) override;
  Result<app::NativeWindow> native_window(std::string_view label) override;
  Result<app::InnerSize> inner_size(std::string_view label) override;
  Result<double> scale_factor(std::string_view label) override;

  // An event's script for the view, or for every view, after the answers posted before.
  // Main thread.
  void post_event(std::uint64_t view_id, std::string script);
  void post_event_to_all(std::string name, const JsonText& payload);
  // Runs a script that answers a call of the view's page (its reply, a channel message) now, in
  // that page only: dropped once it is gone. Main thread.
  void evaluate(std::uint64_t view_id, const std::string& script);
  // Runs an event's script now in the view, or in every view, whose page has its bridge; a page
  // without it yet gets the script once it has it. Main thread.
  void deliver_event(std::uint64_t view_id, std::string script);
  void deliver_event_to_all(const std::string& script);
  // The queue of answers. Holders on other threads post work that uses the shell; the queue
  // runs nothing once the shell is gone.
  std::shared_ptr<MainQueue> queue() { return queue_; }

  const ShellConfig& config() const { return config_; }
  Backend& backend() { return backend_; }
  bool automation() const { return automation_; }
  // Whether the views composite with GL (gl_compositing.hpp); known from start.
  bool gl_compositing() const { return gl_compositing_; }
  WebKitWebContext* context() { return context_; }
  std::shared_ptr<app::EventSink> event_sink() { return event_sink_; }
  // The update plugin, once registered (register_update_plugin); null before.
  UpdatePlugin* updater() { return updater_.get(); }
  void set_updater(std::unique_ptr<UpdatePlugin> updater);

  // Called by the GTK signal handlers of window_create.cpp and window_close.cpp.
  bool on_delete_event(ShellWindow& window);
  void on_destroyed(std::uint64_t view_id);
  // The view's "close" signal, and the end of the wait for its page.
  void on_view_close(std::uint64_t view_id);
  void on_unload_timeout(std::uint64_t view_id);
  // The view's loads (window_create.cpp), and its page's word that the bridge is installed
  // (page_bridge.cpp).
  void on_load_changed(std::uint64_t view_id, WebKitLoadEvent event);
  void on_bridge_ready(std::uint64_t view_id);

 private:
  // Destroys the window at once; its page runs nothing more.
  void destroy_now(ShellWindow& window);
  // Runs script in the window's top frame now.
  void run_script(ShellWindow& window, const std::string& script);

  ShellConfig config_;
  Backend& backend_;
  bool automation_;
  bool gl_compositing_ = true;
  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<MainQueue> queue_;
  std::shared_ptr<app::EventSink> event_sink_;
  std::unique_ptr<UpdatePlugin> updater_;
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
  std::uint64_t next_view_id_ = 1;
};

// Reads one message a page of the shell posted and answers it, the shell as the PageHost
// (page_bridge.hpp). Main thread.
void handle_page_message(Shell& shell, std::uint64_t view_id, std::string_view text);
// Registers the update plugin with the configuration's endpoint and key, the program's own file
// and the back end's proxy in use (update_host.cpp). Main thread, after the back end's set-up.
void register_update_plugin(Shell& shell, Backend& backend);
// Runs one of the shell's own commands for the calling window (shell_commands.cpp). Main thread.
void run_shell_command(Shell& shell, ShellWindow& caller, std::uint64_t id, const std::string& cmd,
                       const Json& args);
// Answers a call of a page: ok with value_json, or an error value. Any thread.
void post_reply(Shell& shell, std::uint64_t view_id, std::uint64_t id, bool ok,
                JsonText value_json);
// Keeps a view on our own pages: decides a policy request of WebKit, true when decided here
// (navigation_policy.cpp). Main thread.
bool decide_policy(const ShellConfig& config, WebKitPolicyDecision* decision,
                   WebKitPolicyDecisionType type);
// Registers the "app" and "img" schemes on the shell's web context (schemes.cpp). Main thread.
void register_schemes(Shell& shell);
// Answers WebKit's automation sessions with the main web view (automation.cpp). Main thread.
void enable_automation(Shell& shell);

}  // namespace lumora::platform
