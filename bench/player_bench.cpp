// Player figures, in one run on one virtual display, against bare_mpv_player (libmpv straight
// into a plain X11 window with the program's option set): time from play_url to the first
// frame (the first playback restart) for an MPEG-TS file, an HLS stream and an MP4 served on
// 127.0.0.1, the switch (a second play_url of the clip while it plays), a seek, and, for
// information, CPU and peak memory over 20 s of 720p playback; then the memory after 200 stops
// and plays.
//
// The program's side is its real player stack in this process: the commands through the
// dispatcher on the GTK main thread, playback (src/playback) driving the libmpv player of src/mpv
// with its event thread, and the shell's X11 video surface inside a GTK window. Each player the
// program makes is watched by a client of our own on its handle (mpv_create is wrapped at link
// time), which sees the restart as the bare program sees its own. libmpv driven straight from this
// process is timed too, to tell the program's own cost from that of sharing a process with GTK.
#include <gtk/gtk.h>
#include <mpv/client.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "commands/dispatcher.hpp"
#include "mpv/libmpv.hpp"
#include "mpv/mpv.hpp"
#include "platform/shell/compose_table.hpp"
#include "platform/shell/x11_video_surface.hpp"
#include "playback/playback.hpp"
#include "support/playback_peers.hpp"

// After our own headers: Xlib defines Status as a macro.
#include <gdk/gdkx.h>

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRuns = 9;
// A first frame swings by half its time from one play to the next (the audio output's start, the
// threads' first slices): its median needs more plays than the other figures.
constexpr int kFirstFrameRuns = 21;
constexpr int kLoops = 200;
constexpr double kPlaySeconds = 20.0;

std::atomic<mpv_handle*> last_created{nullptr};

}  // namespace

// Every mpv_create of the program comes here first.
extern "C" mpv_handle* __real_mpv_create();
extern "C" mpv_handle* __wrap_mpv_create() {
  mpv_handle* handle = __real_mpv_create();
  last_created.store(handle);
  return handle;
}

namespace {

double ms_since(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return -1.0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

long status_kb(const char* key) {
  std::ifstream file("/proc/self/status");
  std::string line;
  std::string prefix = std::string(key) + ":";
  while (std::getline(file, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

// The restart after the next START_FILE (or SEEK) of the program's newest player.
class RestartWatch {
 public:
  // Starts watching handle, the program's newest player.
  void attach(mpv_handle* handle) {
    mpv_handle* client = mpv_create_client(handle, "bench");
    if (!client) return;
    int generation = 0;
    {
      std::lock_guard lock(mutex_);
      generation = ++generation_;
    }
    std::thread([this, client, generation] { watch(client, generation); }).detach();
  }
  void arm(mpv_event_id first) {
    std::lock_guard lock(mutex_);
    first_ = first;
    primed_ = false;
    failed_ = false;
    fired_.reset();
  }
  // Main thread: runs the GTK loop until the restart came; its time, or none after 30 s or
  // when the stream failed.
  std::optional<Clock::time_point> wait() {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    guint tick = g_timeout_add(
        100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    std::optional<Clock::time_point> fired;
    while (Clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        if (fired_ || failed_) {
          fired = fired_;
          break;
        }
      }
      g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return fired;
  }

 private:
  void watch(mpv_handle* client, int generation) {
    for (;;) {
      mpv_event* event = mpv_wait_event(client, -1);
      if (event->event_id == MPV_EVENT_SHUTDOWN) break;
      Clock::time_point at = Clock::now();
      std::lock_guard lock(mutex_);
      if (generation != generation_ || fired_ || failed_) continue;
      if (event->event_id == first_) primed_ = true;
      if (!primed_) continue;
      if (event->event_id == MPV_EVENT_END_FILE &&
          static_cast<mpv_event_end_file*>(event->data)->reason == MPV_END_FILE_REASON_ERROR)
        failed_ = true;
      if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) fired_ = at;
      if (fired_ || failed_) g_main_context_wakeup(nullptr);
    }
    mpv_destroy(client);
  }

  std::mutex mutex_;
  int generation_ = 0;
  mpv_event_id first_ = MPV_EVENT_START_FILE;
  bool primed_ = false;
  bool failed_ = false;
  std::optional<Clock::time_point> fired_;
};

// The GTK loop as the program's main thread.
class GtkMainThread final : public app::MainThread {
 public:
  void post(std::function<void()> task) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  bool is_main_thread() const override { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

// One GTK window, "main", of the screen's size.
class BenchWindows final : public app::WindowRegistry {
 public:
  BenchWindows() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    gtk_widget_show_all(window_);
    for (int i = 0; i < 500 && !gtk_widget_get_mapped(window_); ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool ready() const { return gtk_widget_get_mapped(window_); }

  bool exists(std::string_view label) override { return label == "main"; }
  Result<void> destroy_window(std::string_view) override { return Err("not here"); }
  Result<app::NativeWindow> native_window(std::string_view label) override {
    if (label != "main") return Err("no window");
    return app::NativeWindow{true, gdk_x11_window_get_xid(gtk_widget_get_window(window_)), ""};
  }
  Result<app::InnerSize> inner_size(std::string_view label) override {
    if (label != "main") return Err("no window");
    return app::InnerSize{kWidth, kHeight};
  }
  Result<double> scale_factor(std::string_view) override { return 1.0; }

 private:
  GtkWidget* window_;
};

class NoReply final : public app::Resolver {
 public:
  bool ok = false;
  std::string json;

 protected:
  void deliver(bool success, JsonText value) override {
    ok = success;
    json = std::move(value).str();
  }
};

class CountedEvents final : public app::EventSink {
 public:
  void emit(const std::string&, JsonText) override { count.fetch_add(1); }
  std::atomic<long> count{0};
};

struct Usage {
  double cpu = 0.0;  // seconds of CPU time of the side's process
  long hwm_kb = 0;   // its peak memory since the last reset_peak
  long rss_kb = 0;   // its memory now
};

// One side of the comparison. Times are from the command to the playback restart.
class Side {
 public:
  virtual ~Side() = default;
  // Plays url, making a player when there is none; a switch while one plays.
  virtual std::optional<double> play(const std::string& url) = 0;
  virtual std::optional<double> seek(double pos) = 0;
  // Stops and, when settle, lets the side settle as it would between a user's stop and play.
  virtual void stop(bool settle) = 0;
  // Plays on for seconds.
  virtual void settle(double seconds) = 0;
  virtual void reset_peak() = 0;
  virtual Usage usage() = 0;
};

constexpr double kSettleSeconds = 0.2;

// The program's side: commands dispatched on this (main) thread as the page sends them.
class Program final : public Side {
 public:
  Program(BenchWindows& windows, std::shared_ptr<app::VideoSurface> surface) {
    app_.playback.main_thread = std::make_shared<GtkMainThread>();
    app_.playback.windows = &windows;
    app_.playback.video_surface = std::move(surface);
    app_.playback.events = events_;
    playback::install_player(app_.playback);
    // Each new player is watched from its first event on.
    app_.playback.mpv.make_player = [this](const app::PlayerSetup& setup) {
      auto player = mpv::make_mpv_player(setup);
      if (player) watch_.attach(last_created.load());
      return player;
    };
  }
  ~Program() { playback::shutdown_playback(app_.playback, app_.proxy, std::chrono::seconds(30)); }

  bool call(const std::string& command, const Json& args) {
    auto reply = std::make_shared<NoReply>();
    app::CommandCall call;
    call.command = command;
    call.body = args;
    call.window = "main";
    call.resolver = reply;
    call.send_channel = [](const std::string&, JsonText) {};
    commands::dispatch_command(app_, std::move(call));
    if (!reply->ok)
      std::fprintf(stderr, "player_bench: %s: %s\n", command.c_str(), reply->json.c_str());
    return reply->ok;
  }

  // play_url as the page sends it, then the page's placement.
  std::optional<double> play(const std::string& url) override {
    watch_.arm(MPV_EVENT_START_FILE);
    auto start = Clock::now();
    if (!call("play_url", {{"url", url}, {"start", nullptr}})) return std::nullopt;
    call("set_video_rect", {{"x", 0}, {"y", 0}, {"w", kWidth}, {"h", kHeight}, {"vh", kHeight}});
    return elapsed(start);
  }
  std::optional<double> seek(double pos) override {
    watch_.arm(MPV_EVENT_SEEK);
    auto start = Clock::now();
    call("player_seek", {{"pos", pos}});
    return elapsed(start);
  }
  // The GTK loop runs meanwhile.
  void settle(double seconds) override {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    guint tick = g_timeout_add(
        50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
  }
  std::string output_for_new_player(const std::string& listed) {
    return app_.playback.mpv.outputs->for_new_player(listed);
  }
  // Waits for the shutdown worker too, so no shutdown overlaps the next figure.
  void stop(bool settle_after) override {
    call("stop", Json::object());
    app_.playback.mpv.workers.wait_idle(std::chrono::seconds(30));
    if (settle_after) settle(kSettleSeconds);
  }
  void reset_peak() override { std::ofstream("/proc/self/clear_refs") << "5"; }
  Usage usage() override {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    double cpu = static_cast<double>(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                 static_cast<double>(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    return Usage{cpu, status_kb("VmHWM"), status_kb("VmRSS")};
  }

 private:
  std::optional<double> elapsed(Clock::time_point start) {
    auto fired = watch_.wait();
    if (!fired) return std::nullopt;
    return ms_since(start, *fired);
  }

  app::AppState app_;
  std::shared_ptr<CountedEvents> events_ = std::make_shared<CountedEvents>();
  RestartWatch watch_;
};

// The bare side: bare_mpv_player beside this program, with the program's option set.
class Bare final : public Side {
 public:
  explicit Bare(const std::vector<std::string>& options) {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::string> argv = {(exe.parent_path() / "bare_mpv_player").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = std::make_unique<testnet::Child>(argv);
  }
  std::optional<double> play(const std::string& url) override { return timed("play " + url); }
  std::optional<double> seek(double pos) override {
    return timed("seek " + mpv::seconds_text(pos));
  }
  void stop(bool settle_after) override {
    ask("stop");
    if (settle_after) settle(kSettleSeconds);
  }
  void settle(double seconds) override { ask("wait " + std::to_string(seconds)); }
  void reset_peak() override { ask("reset"); }
  Usage usage() override {
    Usage usage;
    auto answer = ask("usage");
    if (answer)
      std::sscanf(answer->c_str(), "cpu %lf hwm %ld rss %ld", &usage.cpu, &usage.hwm_kb,
                  &usage.rss_kb);
    return usage;
  }

 private:
  std::optional<std::string> ask(const std::string& line) {
    if (!child_->write_line(line)) return std::nullopt;
    return child_->read_line(std::chrono::seconds(60));
  }
  std::optional<double> timed(const std::string& line) {
    auto answer = ask(line);
    if (!answer || answer->compare(0, 3, "ms ") != 0) return std::nullopt;
    return std::stod(answer->substr(3));
  }

  std::unique_ptr<testnet::Child> child_;
};

// libmpv driven straight from this process, into a plain X window of its own: what hosting
// the player in a GTK process costs, apart from the program's own code.
class InProcess final : public Side {
 public:
  explicit InProcess(std::vector<std::string> options)
      : options_(std::move(options)), display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~InProcess() override {
    stop(false);
    if (display_) XCloseDisplay(display_);
  }
  InProcess(const InProcess&) = delete;
  InProcess& operator=(const InProcess&) = delete;

  std::optional<double> play(const std::string& url) override {
    auto start = Clock::now();
    if (!mpv_ && display_) {
      mpv_ = mpv_create();
      bool made = mpv_ && mpv_set_option_string(mpv_, "wid", std::to_string(window_).c_str()) >= 0;
      for (const std::string& option : options_) {
        size_t equals = option.find('=');
        made = made && mpv_set_option_string(mpv_, option.substr(0, equals).c_str(),
                                             option.substr(equals + 1).c_str()) >= 0;
      }
      if (!made || mpv_initialize(mpv_) < 0) {
        stop(false);
        return std::nullopt;
      }
    }
    if (!mpv_) return std::nullopt;
    while (mpv_wait_event(mpv_, 0)->event_id != MPV_EVENT_NONE) {
    }
    const char* load[] = {"loadfile", url.c_str(), "replace", nullptr};
    if (mpv_command(mpv_, load) < 0 || mpv_set_property_string(mpv_, "pause", "no") < 0)
      return std::nullopt;
    bool primed = false;
    for (;;) {
      mpv_event* event = mpv_wait_event(mpv_, 30);
      if (event->event_id == MPV_EVENT_NONE || event->event_id == MPV_EVENT_SHUTDOWN)
        return std::nullopt;
      if (event->event_id == MPV_EVENT_START_FILE) primed = true;
      if (primed && event->event_id == MPV_EVENT_PLAYBACK_RESTART)
        return ms_since(start, Clock::now());
    }
  }
  std::optional<double> seek(double) override { return std::nullopt; }
  void stop(bool settle_after) override {
    if (mpv_) mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
    if (settle_after) settle(kSettleSeconds);
  }
  void settle(double seconds) override {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  void reset_peak() override {}
  Usage usage() override { return {}; }

 private:
  std::vector<std::string> options_;
  Display* display_;
  Window window_ = 0;
  mpv_handle* mpv_ = nullptr;
};

// The program's option set as name=value words (the window is the bare program's own).
std::vector<std::string> option_words(const std::string& video_output) {
  app::PlayerSetup setup;
  setup.video_output = video_output;
  std::vector<std::string> words;
  for (const mpv::PlayerOption& option : mpv::player_options(setup)) {
    if (std::string_view(option.name) == "wid") continue;
    std::string value = option.kind == mpv::PlayerOption::kText ? option.text
                        : option.kind == mpv::PlayerOption::kFlag
                            ? std::string(option.value ? "yes" : "no")
                            : std::to_string(option.value);
    words.push_back(std::string(option.name) + "=" + value);
  }
  return words;
}

// The 720p clips: 30 s of H.264 + AAC as MPEG-TS, as HLS of 2 s segments, and as MP4.
bool make_clips(const std::filesystem::path& dir) {
  std::string d = dir.string();
  std::string ts =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=30 -f lavfi -i "
      "sine=frequency=440:duration=30 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 "
      "-c:a aac -b:a 96k -f mpegts " +
      d + "/bench720.ts";
  std::string hls = "ffmpeg -v error -y -i " + d +
                    "/bench720.ts -c copy -f hls -hls_time 2 -hls_playlist_type vod "
                    "-hls_segment_filename " +
                    d + "/bench720_%03d.ts " + d + "/bench720.m3u8";
  std::string mp4 = "ffmpeg -v error -y -i " + d + "/bench720.ts -c copy -movflags +faststart " +
                    d + "/bench720.mp4";
  return std::system(ts.c_str()) == 0 && std::system(hls.c_str()) == 0 &&
         std::system(mp4.c_str()) == 0;
}

void print_pair(const std::string& name, const std::vector<double>& program,
                const std::vector<double>& bare) {
  double p = median(program);
  double b = median(bare);
  std::printf("bench bare-libmpv.%s %.1f ms\n", name.c_str(), b);
  std::printf("bench player.%s %.1f ms ratio %.2f vs bare-libmpv\n", name.c_str(), p,
              b > 0 ? p / b : 0.0);
  std::fflush(stdout);
}

void keep(std::vector<double>& into, std::optional<double> value, const char* what) {
  if (value) {
    into.push_back(*value);
  } else {
    std::fprintf(stderr, "player_bench: %s gave no restart\n", what);
  }
}

}  // namespace

int main() {
  testplay::PlaybackPeers peers;
  if (!peers.ready()) {
    std::fprintf(stderr, "player_bench: %s\n", peers.error().c_str());
    return 1;
  }
  // libmpv's X11 output counts :10 and above as remote and drops shared memory.
  if (std::stoi(peers.display().substr(1)) >= 10) {
    std::fprintf(stderr, "player_bench: display %s is not below :10\n", peers.display().c_str());
    return 1;
  }
  if (!make_clips(peers.clips())) {
    std::fprintf(stderr, "player_bench: ffmpeg could not make the clips\n");
    return 1;
  }
  // As the shell starts: numbers in the C locale, and no compose table for the video's input
  // method unless GTK's input may need it.
  gtk_disable_setlocale();
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
  platform::leave_compose_table_empty_when_unused();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "player_bench: GTK cannot open the display\n");
    return 1;
  }
  BenchWindows windows;
  if (!windows.ready()) {
    std::fprintf(stderr, "player_bench: the window did not map\n");
    return 1;
  }
  auto surface = platform::make_x11_video_surface();
  Program program(windows, surface);

  const std::string ts = peers.url("bench720.ts");
  const std::pair<const char*, std::string> clips[] = {
      {"ts", ts}, {"hls", peers.url("bench720.m3u8")}, {"mp4", peers.url("bench720.mp4")}};
  // A first play, not counted: the libraries' first use, and the program's first player settles
  // the video output the later ones get. The bare program gets the same.
  program.play(ts);
  program.stop(true);
  Bare bare(option_words(program.output_for_new_player(surface->video_output())));
  bare.play(ts);
  bare.stop(true);
  // Each figure alternates which side goes first, so neither always follows the other's
  // shutdown.
  auto sides = [&](int i) {
    return i % 2 ? std::array<Side*, 2>{&program, &bare} : std::array<Side*, 2>{&bare, &program};
  };

  InProcess in_process(option_words(program.output_for_new_player(surface->video_output())));

  // The first frame of each clip, each side in turn, each starting in another place of the turn
  // so none always follows the same side's shutdown.
  for (const auto& [kind, url] : clips) {
    std::vector<double> times[3];
    std::array<Side*, 3> turn = {&bare, &program, &in_process};
    for (int i = 0; i < kFirstFrameRuns; ++i) {
      std::rotate(turn.begin(), turn.begin() + 1, turn.end());
      for (Side* side : turn) {
        keep(times[side == &bare ? 0 : side == &program ? 1 : 2], side->play(url), "play");
        side->stop(true);
      }
    }
    std::string name = std::string("first_frame.") + kind;
    print_pair(name, times[1], times[0]);
    std::printf("bench inprocess-libmpv.%s %.1f ms ratio %.2f vs bare-libmpv\n", name.c_str(),
                median(times[2]), median(times[2]) / median(times[0]));
    std::fflush(stdout);
  }

  // Switch and seek while the TS clip plays, one side at a time.
  std::vector<double> switches[2], seeks[2];
  for (int round = 0; round < 2; ++round) {
    for (Side* side : sides(round)) {
      side->play(ts);
      for (int i = 0; i < (kRuns + 1) / 2; ++i) {
        keep(switches[side == &bare], side->play(ts), "switch");
        side->settle(1.0);
        keep(seeks[side == &bare], side->seek(i % 2 ? 5.0 : 20.0), "seek");
      }
      side->stop(true);
    }
  }
  print_pair("switch", switches[0], switches[1]);
  print_pair("seek", seeks[0], seeks[1]);

  // 20 s of 720p: CPU (per cent of one core) and peak memory, each side on its own.
  for (Side* side : sides(0)) {
    const char* name = side == &bare ? "bare-libmpv" : "player";
    side->reset_peak();
    side->play(ts);
    Usage before = side->usage();
    side->settle(kPlaySeconds);
    Usage after = side->usage();
    side->stop(true);
    std::printf("bench %s.cpu %.1f %%\n", name, (after.cpu - before.cpu) / kPlaySeconds * 100.0);
    std::printf("bench %s.peak_rss %.1f MiB\n", name, static_cast<double>(after.hwm_kb) / 1024.0);
    std::fflush(stdout);
  }

  // Memory 1 s into the first play of the small clip, and 1 s into its play after 200 quick
  // stops and plays.
  const std::string small = peers.url("clip.ts");
  for (Side* side : sides(0)) {
    const char* name = side == &bare ? "bare-libmpv" : "player";
    side->play(small);
    side->settle(1.0);
    long first = side->usage().rss_kb;
    int missed = 0;
    long halfway = 0;
    for (int i = 0; i < kLoops; ++i) {
      side->stop(false);
      if (!side->play(small)) ++missed;
      if (i + 1 == kLoops / 2) halfway = side->usage().rss_kb;
    }
    side->settle(1.0);
    long after = side->usage().rss_kb;
    side->stop(true);
    if (missed)
      std::fprintf(stderr, "player_bench: %d plays of the loop gave no restart\n", missed);
    std::printf("bench %s.rss_first_play %.1f MiB\n", name, static_cast<double>(first) / 1024.0);
    std::printf("bench %s.rss_after_100_stop_play %.1f MiB\n", name,
                static_cast<double>(halfway) / 1024.0);
    std::printf("bench %s.rss_after_200_stop_play %.1f MiB ratio %.3f vs rss_first_play\n", name,
                static_cast<double>(after) / 1024.0,
                first > 0 ? static_cast<double>(after) / static_cast<double>(first) : 0.0);
    std::fflush(stdout);
  }
  return 0;
}
