// Signal connections and timeouts keyed by view id.
#include "platform/shell/view_key.hpp"

#include "platform/shell/shell_state.hpp"

namespace lumora::platform {

// Hands a signal handler or timeout its own heap-allocated ViewKey, which looks the window up by
// id at call time and is freed with its connection or source.
ShellWindow* ViewKey::window() const {
  return shell->find_view(view_id);
}

void connect_view_signal(gpointer instance, const char* signal, GCallback handler, Shell& shell,
                         std::uint64_t view_id) {
  g_signal_connect_data(
      instance, signal, handler, new ViewKey{&shell, view_id},
      [](gpointer key, GClosure*) { delete static_cast<ViewKey*>(key); }, GConnectFlags(0));
}

// The key goes when the source does, whether the handler ends it or g_source_remove cancels it.
guint add_view_timeout(guint timeout_ms, GSourceFunc handler, Shell& shell, std::uint64_t view_id) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, timeout_ms, handler, new ViewKey{&shell, view_id},
                            [](gpointer key) { delete static_cast<ViewKey*>(key); });
}

}  // namespace lumora::platform
