// Peers of the playback tests and benchmarks: a virtual X display (below :10, which the
// player's X11 output would count as remote), a PulseAudio server with a null sink (so the
// player has an audio output and keeps audio tracks selected), short clips made by ffmpeg and a
// loopback media server with byte ranges. Header-only so benchmarks can use it too.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/files.hpp"
#include "support/net_fixtures.hpp"

namespace lumora::testplay {

class PlaybackPeers {
 public:
  // Starts everything and sets DISPLAY and PULSE_SERVER for this process. Call before any
  // other thread runs (setenv).
  PlaybackPeers() {
    auto xvfb = std::make_unique<testnet::Child>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "1280x720x24", "-nolisten", "tcp"});
    auto number = xvfb->read_line(std::chrono::seconds(20));
    if (!number) {
      fail("Xvfb did not start");
      return;
    }
    display_ = ":" + *number;
    setenv("DISPLAY", display_.c_str(), 1);
    xvfb_ = std::move(xvfb);
    // Mesa's software renderer comes in with the player's GL probe and goes again when the probe
    // gives it up; what it allocated is then referenced only from its unmapped pages, which
    // LeakSanitizer would report as leaks. Held loaded, those stay reachable.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);

    std::string home = dir_.path().string();
    std::string socket = home + "/pulse.sock";
    pulse_ = std::make_unique<testnet::Child>(std::vector<std::string>{
        "env", "HOME=" + home, "XDG_RUNTIME_DIR=" + home, "pulseaudio", "-n", "--daemonize=no",
        "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr", "--log-level=0",
        "--load=module-null-sink sink_name=lumora_null",
        "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket)) {
      fail("PulseAudio did not start");
      return;
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 0);  // the player's output probe looks for one

    if (!make_clips()) {
      fail("ffmpeg could not make the clips");
      return;
    }
    server_ = std::make_unique<testnet::Child>(std::vector<std::string>{
        "python3", testnet::source_path("tests/support/media_server.py"), clips().string()});
    auto port = server_->read_line(std::chrono::seconds(20));
    if (!port) {
      fail("the media server did not start");
      return;
    }
    port_ = std::stoi(*port);
    base_url_ = "http://127.0.0.1:" + *port + "/";
    ready_ = true;
  }

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }
  // The loopback URL of a clip: "tracks.mkv" (H.264 + two AAC tracks + a subtitle track, 12 s),
  // "clip.ts" (MPEG-TS, 12 s), "short.ts" (MPEG-TS, 4 s); any other name answers 404.
  std::string url(const std::string& name) const { return base_url_ + name; }
  std::filesystem::path clips() const { return dir_.path() / "clips"; }
  // The request targets the media server has seen, one a line.
  std::string seen() const { return testnet::raw_http_get("127.0.0.1", port_, "/__seen"); }

 private:
  void fail(std::string error) { error_ = std::move(error); }

  bool make_clips() {
    std::filesystem::create_directories(clips());
    std::string dir = clips().string();
    testing::write_file(clips() / "subs.srt", "1\n00:00:00,000 --> 00:00:12,000\nHola\n");
    std::string video = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=12 ";
    std::string tracks =
        "ffmpeg -v error -y " + video +
        "-f lavfi -i sine=frequency=440:duration=12 -f lavfi -i sine=frequency=660:duration=12 "
        "-i " +
        dir +
        "/subs.srt -map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 -preset "
        "ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 48k -c:s srt "
        "-metadata:s:a:0 language=spa -metadata:s:a:0 title=Principal "
        "-metadata:s:a:1 language=eng -metadata:s:s:0 language=spa " +
        dir + "/tracks.mkv";
    std::string ts = "ffmpeg -v error -y " + video +
                     "-f lavfi -i sine=frequency=440:duration=12 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv420p -g 25 -c:a aac -b:a 48k -f mpegts " +
                     dir + "/clip.ts";
    std::string short_ts =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=4 "
        "-f lavfi -i sine=frequency=660:duration=4 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p -g 25 -c:a aac -b:a 48k -f mpegts " +
        dir + "/short.ts";
    return std::system(tracks.c_str()) == 0 && std::system(ts.c_str()) == 0 &&
           std::system(short_ts.c_str()) == 0;
  }

  testing::TempDir dir_;
  std::unique_ptr<testnet::Child> xvfb_;
  std::unique_ptr<testnet::Child> pulse_;
  std::unique_ptr<testnet::Child> server_;
  std::string display_;
  std::string base_url_;
  int port_ = 0;
  std::string error_;
  bool ready_ = false;
};

}  // namespace lumora::testplay
