// Fakes of the windows, the video surface, the player and the bridge, recording what playback
// asks of them, for the player commands' tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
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

class FakePlayer final : public app::Player {
 public:
  FakePlayer(std::shared_ptr<PlayerLog> log, std::uint64_t version, std::set<std::string> refuse)
      : log_(std::move(log)), version_(version), refuse_(std::move(refuse)) {}
  ~FakePlayer() override {
    std::lock_guard lock(log_->mutex);
    ++log_->destroyed;
  }
  std::uint64_t api_version() override { return version_; }
  Status set_flag(const char* name, bool value) override {
    return record(std::string(name) + "=" + (value ? "yes" : "no"), name);
  }
  Status set_double(const char* name, double value) override {
    return record(std::string(name) + "=" + std::to_string(static_cast<int>(value)), name);
  }
  Status set_text(const char* name, const std::string& value) override {
    return record(std::string(name) + "=" + value, name);
  }
  Status command(const std::vector<std::string>& args) override {
    std::string call;
    for (const auto& arg : args) call += (call.empty() ? "" : " ") + arg;
    return record(call, args[0]);
  }
  app::PlayerStatus read_status() override {
    app::PlayerStatus status;
    status.active = true;
    status.volume = 100.0;
    return status;
  }

 private:
  Status record(std::string call, const std::string& name) {
    log_->add(call);
    if (refuse_.count(name)) return Err("Raw(-10)");
    return Ok();
  }
  std::shared_ptr<PlayerLog> log_;
  std::uint64_t version_;
  std::set<std::string> refuse_;
};

class FakeBridge final : public app::ProxyBridge {
 public:
  std::optional<std::string> url = "http://x:token@127.0.0.1:4000";
  int stops = 0;
  std::optional<std::string> ensure() override { return url; }
  void stop() override { ++stops; }
};

}  // namespace lumora::testplay
