// WebKit automation for WebDriver: with --automation the web context accepts a session, and the
// session's browsing context is the window "main", so the driver drives the real program.
#include <cstdio>

#include "platform/shell/shell_state.hpp"

namespace lumora::platform {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  ShellWindow* main = shell->find("main");
  return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->config().product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(shell->config().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), shell);
}

}  // namespace

void enable_automation(Shell& shell) {
  webkit_web_context_set_automation_allowed(shell.context(), TRUE);
  g_signal_connect(shell.context(), "automation-started", G_CALLBACK(on_automation_started),
                   &shell);
}

}  // namespace lumora::platform
