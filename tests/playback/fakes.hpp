// Fakes of the windows, the video surface, the player's verbs and the bridge, recording what
// playback asks of them, for the player commands' tests.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/player.hpp"
#include "app/proxy_bridge.hpp"
#include "app/video_surface.hpp"
#include "app/window_events.hpp"

namespace lumora::testplay {

class FakeWindows final : public app::WindowRegistry {
 public:
  struct Window {
    app::NativeHandle handle = 0;
    app::InnerSize size{1280, 720};
    double scale = 1.0;
  };
  std::map<std::string, Window, std::less<>> windows{{"main", {100}}};
  bool sizes_fail = false;

  bool exists(std::string_view label) override { return windows.count(label) > 0; }
  Status destroy_window(std::string_view label) override {
    windows.erase(windows.find(label));
    return Ok();
  }
  Result<app::NativeWindow> native_window(std::string_view label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return Err("window " + std::string(label) + " not found");
    return app::NativeWindow{true, it->second.handle, ""};
  }
  Result<app::InnerSize> inner_size(std::string_view label) override {
    auto it = windows.find(label);
    if (it == windows.end() || sizes_fail) return Err("no size");
    return it->second.size;
  }
  Result<double> scale_factor(std::string_view label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return Err("no scale");
    return it->second.scale;
  }
};

class FakeSurface final : public app::VideoSurface {
 public:
  std::vector<std::string> ops;
  std::optional<std::string> create_error;
  std::map<app::NativeHandle, app::NativeHandle> parents;
  std::function<void(app::NativeHandle)> lost;

  Result<app::NativeHandle> create(app::NativeHandle parent) override {
    ops.push_back("create " + std::to_string(parent));
    if (create_error) return Err(*create_error);
    app::NativeHandle video = next_++;
    parents[video] = parent;
    return video;
  }
  void hide(app::NativeHandle video, std::optional<app::NativeHandle> parent) override {
    if (parent) parents[video] = *parent;
    ops.push_back("hide " + std::to_string(video) + " " +
                  (parent ? std::to_string(*parent) : std::string("-")));
  }
  void park(app::NativeHandle video, app::NativeHandle parent) override {
    parents[video] = parent;
    ops.push_back("park " + std::to_string(video) + " " + std::to_string(parent));
  }
  void reparent_fill(app::NativeHandle video, app::NativeHandle parent, std::int32_t width,
                     std::int32_t height) override {
    parents[video] = parent;
    ops.push_back("fill " + std::to_string(video) + " " + std::to_string(parent) + " " +
                  std::to_string(width) + "x" + std::to_string(height));
  }
  void show_at(const app::VideoRect& r) override {
    ops.push_back("show " + std::to_string(r.video) + " " + std::to_string(r.x) + "," +
                  std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                  std::to_string(r.height));
  }
  void set_opacity(app::NativeHandle video, std::uint8_t alpha) override {
    ops.push_back("opacity " + std::to_string(video) + " " + std::to_string(alpha));
  }
  app::NativeHandle parent_of(app::NativeHandle video) override {
    auto it = parents.find(video);
    return it == parents.end() ? 0 : it->second;
  }
  void on_lost(std::function<void(app::NativeHandle)> handler) override { lost = handler; }
  std::string video_output() override { return output; }
  std::string output = "null";

 private:
  app::NativeHandle next_ = 500;
};

// Everything the fake players were asked, in order, across players.
struct PlayerLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<app::PlayerSetup> setups;
  int destroyed = 0;
  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

// A player that records each verb as "verb args" and refuses the verbs named in refuse with
// refusal.
class FakePlayer final : public app::Player {
 public:
  FakePlayer(std::shared_ptr<PlayerLog> log, std::set<std::string> refuse, std::string refusal)
      : log_(std::move(log)), refuse_(std::move(refuse)), refusal_(std::move(refusal)) {}
  ~FakePlayer() override {
    std::lock_guard lock(log_->mutex);
    ++log_->destroyed;
  }
  // "load <address>[ from <start>] via <proxy or ->[ proxied]".
  Status load(const std::string& address, std::optional<double> start,
              const app::PlayerRoute& route) override {
    return record("load", address + (start ? fmt::format(" from {}", *start) : "") + " via " +
                              (route.proxy_url.empty() ? "-" : route.proxy_url) +
                              (route.proxied ? " proxied" : ""));
  }
  Status set_pause(bool paused) override { return record("set_pause", yes(paused)); }
  Status set_mute(bool muted) override { return record("set_mute", yes(muted)); }
  Status seek(double seconds) override { return record("seek", fmt::format("{}", seconds)); }
  Status set_volume(double volume) override {
    return record("set_volume", fmt::format("{}", volume));
  }
  Status select_track(app::TrackKind kind, std::optional<std::int64_t> id) override {
    return record("select_track", std::string(kind == app::TrackKind::kAudio ? "audio " : "sub ") +
                                      (id ? std::to_string(*id) : "none"));
  }
  Status stop() override { return record("stop", ""); }
  app::PlayerStatus read_status() override {
    app::PlayerStatus status;
    status.active = true;
    status.volume = 100.0;
    return status;
  }

 private:
  static std::string yes(bool value) { return value ? "yes" : "no"; }
  Status record(const std::string& verb, const std::string& args) {
    log_->add(args.empty() ? verb : verb + " " + args);
    if (refuse_.count(verb)) return Err(refusal_);
    return Ok();
  }
  std::shared_ptr<PlayerLog> log_;
  std::set<std::string> refuse_;
  std::string refusal_;
};

class FakeBridge final : public app::ProxyBridge {
 public:
  std::optional<std::string> url = "http://x:token@127.0.0.1:4000";
  int stops = 0;
  std::optional<std::string> ensure() override { return url; }
  void stop() override { ++stops; }
};

}  // namespace lumora::testplay
