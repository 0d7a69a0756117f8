// Start-up: the shell's configuration, the back end's set-up, the web context and the window
// "main", then the GTK main loop on this thread.
#include <langinfo.h>
#include <pthread.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "app/setup.hpp"
#include "platform/shell/compose_table.hpp"
#include "platform/shell/embedded.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/shell_state.hpp"
#include "platform/shell/update_plugin.hpp"
#include "platform/shell/x11_video_surface.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::platform {
namespace {

using app::kStartupFailedExitCode;
constexpr size_t kConfigThreadStackBytes = size_t{8} * 1024 * 1024;
constexpr int kIconSide = 32;

// libcurl needs a UTF-8 character type for international domain names; numbers stay "C"
// (libmpv refuses to start otherwise).
void set_locale() {
  gtk_disable_setlocale();
  const char* ctype = std::setlocale(LC_CTYPE, "");
  if (!ctype || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
}

struct ConfigJob {
  Result<ShellConfig> config = Err("not built");
  bool crashed = false;
  std::string crash;
};

void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->config = build_app_context();
  } catch (const std::exception& e) {
    job->crashed = true;
    job->crash = e.what();
  }
  return nullptr;
}

// The compiled configuration is built on a thread of its own with an 8 MiB stack.
int build_config_on_thread(ConfigJob& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStackBytes);
  pthread_t thread;
  int error = pthread_create(&thread, &attr, build_config, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    return kStartupFailedExitCode;
  }
  pthread_join(thread, nullptr);
  if (job.crashed || !job.config) {
    std::fprintf(stderr, "creating the compiled configuration failed: %s\n",
                 job.crashed ? job.crash.c_str() : job.config.error().c_str());
    return kStartupFailedExitCode;
  }
  return 0;
}

// Every window without an icon of its own (all of ours) shows the compiled-in 32x32 RGBA icon.
void set_default_icon() {
  auto icon = find_embedded_text("icon.rgba");
  if (!icon || icon->size() != size_t{kIconSide} * kIconSide * 4) return;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(icon->data()), GDK_COLORSPACE_RGB,
                               TRUE, 8, kIconSide, kIconSide, kIconSide * 4, nullptr, nullptr);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

int run(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") automation = true;
  set_locale();
  leave_compose_table_empty_when_unused();
  proxy::DesktopProxy desktop_proxy = proxy::take_desktop_proxy_from_environment();

  // The back end: its state, set-up hook, dispatcher and image handler.
  std::unique_ptr<Backend> backend = make_backend(std::move(desktop_proxy));

  ConfigJob job;
  if (int code = build_config_on_thread(job)) return code;
  ShellConfig config = std::move(*job.config);

  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "running the application failed: cannot open the X11 display\n");
    return kStartupFailedExitCode;
  }
  set_default_icon();
  auto folder = backend->data_folder();
  if (!folder) {
    std::fprintf(stderr, "set-up failed: %s\n", folder.error().c_str());
    return kStartupFailedExitCode;
  }
  std::vector<WindowOptions> windows = config.windows;
  Shell shell(std::move(config), *backend, automation);
  if (Status setup = backend->setup(*folder, std::make_shared<GtkMainThread>(shell.queue()),
                                    shell.event_sink(), shell, make_x11_video_surface());
      !setup) {
    std::fprintf(stderr, "set-up failed: %s\n", setup.error().c_str());
    return kStartupFailedExitCode;
  }
  // The update plugin (check, download, verify, install) follows the proxy in use, which
  // set-up has restored.
  register_update_plugin(shell, *backend);
  if (Status started = shell.start(*folder); !started) {
    std::fprintf(stderr, "running the application failed: %s\n", started.error().c_str());
    return kStartupFailedExitCode;
  }
  for (const auto& options : windows) {
    auto created = shell.create_window(options);
    if (!created) {
      std::fprintf(stderr, "running the application failed: %s\n", created.error().c_str());
      return kStartupFailedExitCode;
    }
  }
  gtk_main();
  // Before the shell and the state go: the update plugin's work (it follows the state's proxy),
  // then the player's threads and the bridge end first.
  shell.set_updater(nullptr);
  backend->shutdown();
  return 0;
}

}  // namespace lumora::platform
