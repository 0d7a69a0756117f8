// The libmpv player: a handle made with its option set, an event client of its own observing the
// status properties, and an event thread with its own stop flag, so a stopped player's shutdown
// never touches the next player's thread; the verbs are made of the handle's calls.
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "mpv/libmpv.hpp"
#include "mpv/mpv.hpp"
#include "mpv/player_calls.hpp"
#include "mpv/player_error.hpp"

namespace lumora::mpv {
namespace {

constexpr std::uint64_t kSupportedMajor = 2;

class MpvHandle final : public PlayerCalls {
 public:
  explicit MpvHandle(mpv_handle* handle) : handle_(handle) {}
  // The shutdown worker's body: the event thread sees its stop flag within one wait and
  // destroys the event client; the player, then the last client, is destroyed with its threads.
  ~MpvHandle() override {
    stop_->store(true);
    if (event_thread_.joinable()) event_thread_.join();
    mpv_terminate_destroy(handle_);
  }
  MpvHandle(const MpvHandle&) = delete;
  MpvHandle& operator=(const MpvHandle&) = delete;

  // Observes the status properties on a new event client, puts the load check on it (reading
  // proxied) and starts the event thread. Without the event client, the load check or the event
  // thread the player is not made at all: the error says which, with the reason.
  Status start_events(const app::PlayerSetup& setup, std::shared_ptr<std::atomic<bool>> proxied,
                      std::shared_ptr<PlayGeneration> generation) {
    mpv_handle* client = mpv_create_client(handle_, nullptr);
    if (!client) return Err(std::string(kNullError));
    if (int code = mpv_hook_add(client, kLoadHookId, "on_load", 0); code < 0) {
      mpv_destroy(client);
      return Err(raw_error(code));
    }
    for (const ObservedProperty& property : kObservedProperties) {
      int code = mpv_observe_property(client, property.reply_id, property.name, property.format);
      if (code < 0)
        std::fprintf(stderr, "[mpv] observe_property(%s) fallo: %s\n", property.name,
                     raw_error(code).c_str());
    }
    try {
      event_thread_ = std::thread(player_event_loop, client, stop_, std::move(proxied),
                                  std::move(generation), setup);
    } catch (const std::system_error& e) {
      mpv_destroy(client);
      return Err(std::string("no se pudo iniciar el hilo de eventos: ") + e.what());
    }
    return Ok();
  }

  std::uint64_t api_version() override { return mpv_client_api_version(); }

  Status set_flag(const char* name, bool value) override {
    int flag = value ? 1 : 0;
    return check(mpv_set_property(handle_, name, MPV_FORMAT_FLAG, &flag));
  }
  Status set_double(const char* name, double value) override {
    return check(mpv_set_property(handle_, name, MPV_FORMAT_DOUBLE, &value));
  }
  Status set_text(const char* name, const std::string& value) override {
    if (value.find('\0') != std::string::npos) return Err(std::string(kNullError));
    const char* text = value.c_str();
    return check(mpv_set_property(handle_, name, MPV_FORMAT_STRING, &text));
  }
  Status command(const std::vector<std::string>& args) override {
    auto argv = command_argv(args);
    if (!argv) return std::move(argv).take_error();
    return check(mpv_command(handle_, argv->data()));
  }
  Result<std::int64_t> command_entry(const std::vector<std::string>& args) override {
    auto argv = command_argv(args);
    if (!argv) return std::move(argv).take_error();
    mpv_node result{};
    if (int code = mpv_command_ret(handle_, argv->data(), &result); code < 0)
      return Err(raw_error(code));
    std::int64_t entry = 0;
    if (result.format == MPV_FORMAT_NODE_MAP && result.u.list) {
      const mpv_node_list& map = *result.u.list;
      for (int i = 0; i < map.num; ++i)
        if (std::strcmp(map.keys[i], "playlist_entry_id") == 0 &&
            map.values[i].format == MPV_FORMAT_INT64)
          entry = map.values[i].u.int64;
    }
    mpv_free_node_contents(&result);
    return entry;
  }
  app::PlayerStatus read_status() override { return read_player_status(handle_); }

 private:
  // The command's words as libmpv takes them, ending in null; a word holding a null is refused.
  static Result<std::vector<const char*>> command_argv(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
      if (arg.find('\0') != std::string::npos) return Err(std::string(kNullError));
      argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    return argv;
  }
  static Status check(int code) {
    if (code < 0) return Err(raw_error(code));
    return Ok();
  }

  mpv_handle* handle_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread event_thread_;
};

Status set_option(mpv_handle* handle, const PlayerOption& option) {
  int code = 0;
  switch (option.kind) {
    case PlayerOption::kInt64: {
      std::int64_t value = option.value;
      code = mpv_set_option(handle, option.name, MPV_FORMAT_INT64, &value);
      break;
    }
    case PlayerOption::kFlag: {
      int flag = option.value != 0 ? 1 : 0;
      code = mpv_set_option(handle, option.name, MPV_FORMAT_FLAG, &flag);
      break;
    }
    case PlayerOption::kText: {
      if (option.text.find('\0') != std::string::npos) return Err(std::string(kNullError));
      const char* text = option.text.c_str();
      code = mpv_set_option(handle, option.name, MPV_FORMAT_STRING, &text);
      break;
    }
  }
  if (code < 0) return Err(raw_error(code));
  return Ok();
}

}  // namespace

const ObservedProperty kObservedProperties[10] = {
    {1, "pause", MPV_FORMAT_FLAG},      {2, "idle-active", MPV_FORMAT_FLAG},
    {3, "core-idle", MPV_FORMAT_FLAG},  {4, "paused-for-cache", MPV_FORMAT_FLAG},
    {5, "seekable", MPV_FORMAT_FLAG},   {6, "mute", MPV_FORMAT_FLAG},
    {7, "duration", MPV_FORMAT_DOUBLE}, {8, "volume", MPV_FORMAT_DOUBLE},
    {9, "time-pos", MPV_FORMAT_DOUBLE}, {10, "track-list/count", MPV_FORMAT_INT64},
};

std::vector<PlayerOption> player_options(const app::PlayerSetup& setup) {
  using O = PlayerOption;
  std::vector<PlayerOption> options = {
      {"wid", O::kInt64, "", static_cast<std::int64_t>(setup.video)},
      {"hwdec", O::kText, "auto-safe"},
      {"osc", O::kFlag, "", 0},
      {"input-default-bindings", O::kFlag, "", 0},
      {"input-vo-keyboard", O::kFlag, "", 0},
      {"cache", O::kText, "yes"},
      {"demuxer-max-bytes", O::kText, "128MiB"},
      {"demuxer-max-back-bytes", O::kText, "32MiB"},
      {"demuxer-readahead-secs", O::kText, "20"},
      {"stream-lavf-o", O::kText, std::string(kStreamOptions)},
      {"network-timeout", O::kText, "15"},
      {"user-agent", O::kText, "VLC/3.0.20 LibVLC/3.0.20"},
      {"ytdl", O::kFlag, "", 0},
      // OpenGL only: where it finds just a software renderer, the Vulkan probe that would come
      // next hangs or breaks the X connection in the second player of a process (a play after a
      // stop); the output goes on to x11 instead.
      {"gpu-api", O::kText, "opengl"},
  };
  // The output that draws on this display (see VideoSurface::video_output).
  if (!setup.video_output.empty()) options.push_back({"vo", O::kText, setup.video_output});
  return options;
}

Result<std::unique_ptr<app::Player>> make_mpv_player(const app::PlayerSetup& setup) {
  std::uint64_t version = mpv_client_api_version();
  if ((version >> 16) != kSupportedMajor) return Err(version_mismatch_error(version));
  // libmpv waits for good when its first thread cannot start: without a thread to be had, the
  // player is not asked for.
  try {
    std::thread([] {}).join();
  } catch (const std::system_error& e) {
    return Err(std::string("no se pudo iniciar el reproductor: ") + e.what());
  }
  mpv_handle* handle = mpv_create();
  if (!handle) return Err(std::string(kNullError));
  auto fail = [handle](Error error) -> Result<std::unique_ptr<app::Player>> {
    mpv_terminate_destroy(handle);
    return error;
  };
  for (const PlayerOption& option : player_options(setup)) {
    Status set = set_option(handle, option);
    if (!set) return fail(std::move(set).take_error());
  }
  if (int code = mpv_initialize(handle); code < 0) return fail(Err(raw_error(code)));
  auto calls = std::make_unique<MpvHandle>(handle);
  // Left clicks on the video drag the window; the player's input leaves them alone.
  (void)calls->command({"keybind", "MBTN_LEFT", "ignore"});
  // Every load waits on the event thread's check: a player without it would open what a
  // playlist names unchecked.
  auto proxied = std::make_shared<std::atomic<bool>>(false);
  auto generation = std::make_shared<PlayGeneration>();
  if (Status events = calls->start_events(setup, proxied, generation); !events)
    return std::move(events).take_error();
  return make_player_verbs(std::move(calls), std::move(proxied), std::move(generation));
}

}  // namespace lumora::mpv
