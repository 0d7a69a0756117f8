// A private Secret Service for tests: gnome-keyring-daemon with an unlocked login collection
// (the default one) on a bus of its own under dbus-run-session, in a temporary home.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumora::testing {

class TestKeyring {
 public:
  TestKeyring() = default;
  TestKeyring(const TestKeyring&) = delete;
  TestKeyring& operator=(const TestKeyring&) = delete;
  ~TestKeyring() { stop(); }

  // Starts the daemon and points this process's session bus at it. A process picks its session
  // bus once, so this works once per process. False with reason() set when it cannot start.
  bool start() {
    static bool bus_chosen = false;
    if (bus_chosen) return fail("this process already chose its session bus");
    bus_chosen = true;
    char dir_template[] = "/tmp/lumora-vault-XXXXXX";  // short: the bus socket lives in it
    if (!mkdtemp(dir_template)) return fail(std::string("mkdtemp: ") + std::strerror(errno));
    dir_ = dir_template;
    for (const char* sub : {"home", "data", "config", "cache", "run"}) {
      std::filesystem::create_directory(dir_ / sub);
      std::filesystem::permissions(dir_ / sub, std::filesystem::perms::owner_all);
    }
    write_file(dir_ / "bus.conf", bus_config());
    write_file(dir_ / "helper.sh", kHelperScript);
    if (!spawn_helper()) return false;

    std::string line = read_line(kStartLimit);
    std::istringstream ready(line);
    std::string word, address;
    ready >> word >> daemon_pid_ >> address;
    if (word != "ready" || daemon_pid_ <= 0 || address.empty()) {
      return fail("gnome-keyring-daemon did not come up: " + tail_of(dir_ / "helper.log") +
                  tail_of(dir_ / "daemon.log"));
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
      std::string text = error ? error->message : "unknown error";
      g_clear_error(&error);
      return fail("cannot reach the test bus: " + text);
    }
    // The bus goes away with this object; the process must not go with it.
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    return true;
  }

  // Ends the helper (the bus and the daemon with it) and removes the temporary home.
  void stop() {
    if (daemon_pid_ > 0 && stopped_) kill(daemon_pid_, SIGCONT);
    if (to_helper_ >= 0) close(to_helper_);
    if (from_helper_ >= 0) close(from_helper_);
    to_helper_ = from_helper_ = -1;
    if (helper_pid_ > 0) {
      auto limit = std::chrono::steady_clock::now() + kStopLimit;
      while (waitpid(helper_pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
          kill(helper_pid_, SIGKILL);
          waitpid(helper_pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      helper_pid_ = -1;
    }
    if (bus_) g_object_unref(bus_);
    bus_ = nullptr;
    // The bus daemon may still be removing its socket in there for a moment.
    for (int attempt = 0; !dir_.empty() && attempt < 50; ++attempt) {
      std::error_code error;
      std::filesystem::remove_all(dir_, error);
      if (!error)
        dir_.clear();
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    dir_.clear();
  }

  const std::string& reason() const { return reason_; }

  // What the bus monitor saw of prompt calls (org.freedesktop.Secret.Prompt) so far.
  std::string prompt_log() const { return tail_of(dir_ / "prompts.log", 1 << 20); }

  // Freezes or resumes the daemon, for a service that accepts calls and never answers.
  void freeze_daemon(bool frozen) {
    kill(daemon_pid_, frozen ? SIGSTOP : SIGCONT);
    stopped_ = frozen;
  }

  // The object path of the collection behind the "default" alias, or "" on failure.
  std::string default_collection() const {
    GVariant* reply = call_service("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                   "ReadAlias", g_variant_new("(s)", "default"));
    if (!reply) return {};
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path && std::strcmp(path, "/") != 0 ? path : "";
    g_variant_unref(reply);
    return result;
  }

  // Locks the default collection (locking never prompts).
  bool lock_default_collection() const {
    std::string path = default_collection();
    if (path.empty()) return false;
    const char* paths[] = {path.c_str()};
    GVariant* reply = call_service("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                   "Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
    if (!reply) return false;
    g_variant_unref(reply);
    return default_collection_locked();
  }

  bool default_collection_locked() const {
    std::string path = default_collection();
    if (path.empty()) return false;
    GVariant* reply =
        call_service(path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"));
    if (!reply) return false;
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    bool locked = g_variant_get_boolean(boxed);
    g_variant_unref(boxed);
    g_variant_unref(reply);
    return locked;
  }

 private:
  static constexpr auto kStartLimit = std::chrono::seconds(20);
  static constexpr auto kStopLimit = std::chrono::seconds(10);

  // Runs under dbus-run-session. Prints "ready <daemon pid> <bus address>" once the secrets
  // service owns its name and has a default collection, then lives until its stdin closes.
  static constexpr const char* kHelperScript = R"(set -u
dir=$LUMORA_KEYRING_DIR
dbus-monitor --session "type='method_call',interface='org.freedesktop.Secret.Prompt'" \
  >"$dir/prompts.log" 2>&1 &
monitor=$!
printf '%s' lumora-test-keyring |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$dir/daemon.log" 2>&1 &
daemon=$!
trap 'kill -CONT $daemon 2>/dev/null; kill $daemon $monitor 2>/dev/null; wait' EXIT
owned() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
has_default() {
  gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets \
    -m org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null | grep -q /collection/
}
for _ in $(seq 200); do
  if owned && [[ -s "$dir/prompts.log" ]] && has_default; then
    echo "ready $daemon $DBUS_SESSION_BUS_ADDRESS"
    cat >/dev/null
    exit 0
  fi
  kill -0 $daemon 2>/dev/null || { echo "gnome-keyring-daemon exited" >&2; exit 1; }
  sleep 0.05
done
echo "no default collection after 10 s" >&2
exit 1
)";

  // A session bus that activates nothing: no second daemon racing the first, no prompter.
  std::string bus_config() const {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
           dir_.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  }

  bool spawn_helper() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return fail("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return fail("pipe failed");
    }
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      std::string_view item(*entry);
      if (item.starts_with("DBUS_SESSION_BUS_ADDRESS=") || item.starts_with("DISPLAY=") ||
          item.starts_with("WAYLAND_DISPLAY=") || item.starts_with("HOME=") ||
          item.starts_with("XDG_")) {
        continue;
      }
      env.emplace_back(item);
    }
    env.push_back("HOME=" + (dir_ / "home").string());
    env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "run").string());
    env.push_back("LUMORA_KEYRING_DIR=" + dir_.string());
    std::vector<char*> envp;
    for (std::string& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);

    std::string config_arg = "--config-file=" + (dir_ / "bus.conf").string();
    std::string script = (dir_ / "helper.sh").string();
    std::string log = (dir_ / "helper.log").string();
    const char* argv[] = {
        "dbus-run-session", config_arg.c_str(), "--", "bash", script.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawnp(&helper_pid_, argv[0], &actions, nullptr, const_cast<char**>(argv),
                          envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_helper_ = in[1];
    from_helper_ = out[0];
    if (rc != 0) {
      helper_pid_ = -1;
      return fail(std::string("cannot run dbus-run-session: ") + std::strerror(rc));
    }
    return true;
  }

  // One line from the helper, or "" when it ends or says nothing within limit.
  std::string read_line(std::chrono::seconds limit) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fd{from_helper_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char c;
      if (::read(from_helper_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "";
  }

  GVariant* call_service(const char* path, const char* interface, const char* method,
                         GVariant* args) const {
    return g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets", path, interface, method,
                                       args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5'000, nullptr,
                                       nullptr);
  }

  static void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
  }

  static std::string tail_of(const std::filesystem::path& path, size_t max = 400) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > max) text = text.substr(text.size() - max);
    return text;
  }

  bool fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  std::filesystem::path dir_;
  pid_t helper_pid_ = -1;
  pid_t daemon_pid_ = -1;
  bool stopped_ = false;
  int to_helper_ = -1;
  int from_helper_ = -1;
  GDBusConnection* bus_ = nullptr;
  std::string reason_;
};

}  // namespace lumora::testing
