// The update plugin in the shell: its answers through the shell's queue, in order with every
// other answer, and its settings from the compiled configuration and the running program.
#include <cstdlib>
#include <filesystem>

#include "net/http_client.hpp"
#include "platform/shell/bridge_protocol.hpp"
#include "platform/shell/shell_state.hpp"
#include "platform/shell/update_plugin.hpp"

namespace lumora::platform {
namespace {

// It holds the queue, never the shell itself: the queue runs nothing once the shell is gone.
class ShellUpdaterHost final : public UpdaterHost {
 public:
  explicit ShellUpdaterHost(Shell& shell)
      : shell_(&shell), queue_(shell.queue()), events_(shell.event_sink()) {}

  void reply(const CallerPage& page, std::uint64_t id, bool ok, JsonText value) override {
    queue_->post([shell = shell_, page, script = reply_script(id, ok, value)] {
      shell->deliver_answer(page, script);
    });
  }
  void send_channel(const CallerPage& page, const std::string& channel_id,
                    JsonText message) override {
    queue_->post([shell = shell_, page, script = channel_script(channel_id, message)] {
      shell->deliver_answer(page, script);
    });
  }
  void emit(const std::string& name, JsonText payload) override {
    events_->emit(name, std::move(payload));
  }

 private:
  Shell* shell_;
  std::shared_ptr<MainQueue> queue_;
  std::shared_ptr<app::EventSink> events_;
};

// The file the program runs from, which an installation replaces.
std::filesystem::path own_program_file() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

#ifdef LUMORA_DEV_BUILD
// Development builds only: the end-to-end tests point the plugin at their loopback endpoint,
// key, test CA and a copy standing for the program file. Release builds read none of these.
void apply_test_overrides(update::UpdaterSettings& settings) {
  auto value = [](const char* name) -> const char* {
    const char* text = std::getenv(name);
    return text && *text ? text : nullptr;
  };
  if (const char* endpoint = value("LUMORA_TEST_UPDATE_ENDPOINT")) settings.endpoints = {endpoint};
  if (const char* pubkey = value("LUMORA_TEST_UPDATE_PUBKEY")) settings.pubkey = pubkey;
  if (const char* program = value("LUMORA_TEST_UPDATE_PROGRAM")) settings.program_file = program;
  if (const char* ca = value("LUMORA_TEST_CA_FILE")) net::set_extra_ca_file(ca);
}
#endif

}  // namespace

void register_update_plugin(Shell& shell, Backend& backend) {
  const ShellConfig& config = shell.config();
  update::UpdaterSettings settings;
  settings.endpoints = config.updater.endpoints;
  settings.pubkey = config.updater.pubkey;
  settings.current_version = config.version;
  settings.program_file = own_program_file();
  settings.proxy = backend.proxy_state();
#ifdef LUMORA_DEV_BUILD
  apply_test_overrides(settings);
#endif
  shell.set_updater(std::make_unique<UpdatePlugin>(
      std::move(settings), std::make_shared<ShellUpdaterHost>(shell), backend.log()));
}

}  // namespace lumora::platform
