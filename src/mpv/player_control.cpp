// The player commands: play_url (video window and player made on first use, the proxy in use,
// the load), stop with its shutdown worker, the status and the property commands.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "mpv/mpv.hpp"
#include "mpv/player_slot.hpp"
#include "mpv/stream_address.hpp"
#include "mpv/windows.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::mpv {
namespace {

constexpr std::uint64_t kLastVersionWithoutIndex = 0x20002;
constexpr double kMaxVolume = 130.0;

// FFmpeg's options for the streams libmpv opens and for its demuxer. With a proxy in use only the
// protocols that go through it (and those that carry no connection of their own) are allowed,
// so a stream found inside another (an HLS segment) cannot go around it either.
constexpr std::string_view kStreamOptions =
    "reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,reconnect_on_network_error=1";
constexpr std::string_view kProxiedProtocols =
    "protocol_whitelist=[http,https,tls,tcp,httpproxy,crypto,data]";

// The video window, made inside window on first use.
Result<app::NativeHandle> ensure_video_window(AppState& app, std::string_view window) {
  app::NativeHandle video = app.video_window.load();
  if (video != 0) return video;
  auto parent = window_xid(app, window);
  if (!parent) return std::move(parent).take_error();
  if (!app.video_surface || !app.main_thread) return Err("receiving on a closed channel");
  auto surface = app.video_surface;
  Result<app::NativeHandle> created = Err("receiving on a closed channel");
  try {
    created = app::run_on_main_thread(
        *app.main_thread, [surface, parent = *parent] { return surface->create(parent); });
  } catch (const std::future_error&) {
    return Err("receiving on a closed channel");
  }
  if (!created) return created;
  app.video_window.store(*created);
  return created;
}

// Points the player at the stream's route, and restricts what it opens to what the proxy in use
// carries. With a proxy in use the stream plays through it or not at all; without one, as the
// desktop's settings say for its host.
Status apply_proxy(AppState& app, app::Player& player, const std::string& address) {
  proxy::StreamRoute route = proxy::stream_route(app.proxy, stream_host(address));
  if (!route.through_proxy_in_use()) {
    app.mpv.proxied->store(false);
    (void)player.set_text("http-proxy", route.url);
    (void)player.set_text("stream-lavf-o", std::string(kStreamOptions));
    (void)player.set_text("demuxer-lavf-o", "");
    return Ok();
  }
  LUMORA_TRY(admitted_address(address, true));
  app.mpv.proxied->store(true);
  if (route.kind == proxy::StreamRoute::Kind::Unreachable)
    return Err("no se pudo aplicar el proxy al reproductor: el reproductor no usa proxies https");
  std::optional<std::string> proxy_url = route.url;
  if (route.kind == proxy::StreamRoute::Kind::Bridge) {
    proxy_url = app.bridge ? app.bridge->ensure() : std::nullopt;
    if (!proxy_url) return Err("no se pudo iniciar el puente del proxy SOCKS");
  }
  Status set = player.set_text("http-proxy", *proxy_url);
  if (set)
    set = player.set_text("stream-lavf-o", fmt::format("{},{}", kStreamOptions, kProxiedProtocols));
  if (set) set = player.set_text("demuxer-lavf-o", std::string(kProxiedProtocols));
  if (!set) return Err("no se pudo aplicar el proxy al reproductor: " + set.error());
  return Ok();
}

// The loadfile command for url, by the library's client API version.
std::vector<std::string> loadfile_args(app::Player& player, const std::string& url,
                                       std::optional<double> start) {
  std::vector<std::string> args = {"loadfile", url, "replace"};
  if (start && *start > 0) {
    if (player.api_version() >= kLastVersionWithoutIndex + 1) args.push_back("0");
    args.push_back("start=" + seconds_text(*start));
  }
  return args;
}

}  // namespace

namespace {

// Hands a stopped player to a thread of its own, which ends its event thread and destroys it;
// nobody waits for it but shutdown. Without a thread to spare the player goes here, on the
// main thread, within one event wait.
void start_shutdown_worker(app::MpvState& mpv, std::unique_ptr<app::Player> player) {
  try {
    std::thread([player = std::move(player), token = mpv.workers.enter()]() mutable {
      player.reset();
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

void retire_player(app::MpvState& mpv) {
  std::unique_ptr<app::Player> player = std::move(mpv.player);
  if (!player) return;
  (void)player->command({"stop"});
  start_shutdown_worker(mpv, std::move(player));
}

std::string seconds_text(double seconds) {
  return fmt::format("{:.3f}", seconds);
}

Status play_url(AppState& app, std::string_view window, const std::string& url,
                std::optional<double> start) {
  auto address = stream_address(url);
  if (!address) return std::move(address).take_error();
  std::lock_guard lock(app.mpv.mutex);
  // The window system destroyed the video window: the player drawing into it goes too, and
  // both are made anew.
  if (app.video_window.load() == 0) retire_player(app.mpv);
  if (!app.mpv.player) {
    auto video = ensure_video_window(app, window);
    if (!video) return std::move(video).take_error();
    app.video_active.store(true);
    app::PlayerSetup setup;
    setup.video = *video;
    setup.video_output =
        app.mpv.outputs->for_new_player(app.video_surface ? app.video_surface->video_output() : "");
    setup.events = app.events;
    setup.outputs = app.mpv.outputs;
    setup.proxied = app.mpv.proxied;
    auto player = app.mpv.make_player ? app.mpv.make_player(setup)
                                      : Result<std::unique_ptr<app::Player>>(Err("Null"));
    if (!player) {
      // No empty black window over the page.
      app.video_active.store(false);
      return Err("no se pudo inicializar mpv: " + player.error());
    }
    app.mpv.player = std::move(*player);
  }
  app::Player& player = *app.mpv.player;
  LUMORA_TRY(apply_proxy(app, player, *address));
  if (Status loaded = player.command(loadfile_args(player, *address, start)); !loaded)
    return Err("error al cargar la URL: " + loaded.error());
  return player.set_flag("pause", false);
}

void stop(AppState& app, std::string_view window) {
  std::lock_guard lock(app.mpv.mutex);
  app.video_active.store(false);
  if (app::NativeHandle video = app.video_window.load(); video != 0) {
    bool was_pip = app.pip_mode.exchange(false);
    std::optional<app::NativeHandle> parent;
    if (was_pip) {
      auto handle = window_xid(app, window);
      if (handle) parent = *handle;
    }
    on_surface(app, [video, parent](app::VideoSurface& surface) { surface.hide(video, parent); });
  }
  retire_player(app.mpv);
}

app::PlayerStatus player_status(AppState& app) {
  std::lock_guard lock(app.mpv.mutex);
  if (!app.mpv.player) return empty_status();
  return app.mpv.player->read_status();
}

Status player_set_pause(AppState& app, bool paused) {
  std::lock_guard lock(app.mpv.mutex);
  if (!app.mpv.player) return Ok();
  return app.mpv.player->set_flag("pause", paused);
}

void player_set_mute(AppState& app, bool muted) {
  std::lock_guard lock(app.mpv.mutex);
  if (app.mpv.player) (void)app.mpv.player->set_flag("mute", muted);
}

void player_seek(AppState& app, double pos) {
  std::lock_guard lock(app.mpv.mutex);
  if (app.mpv.player) (void)app.mpv.player->command({"seek", seconds_text(pos), "absolute"});
}

void player_set_volume(AppState& app, double volume) {
  std::lock_guard lock(app.mpv.mutex);
  if (app.mpv.player)
    (void)app.mpv.player->set_double("volume", std::clamp(volume, 0.0, kMaxVolume));
}

void player_set_audio(AppState& app, std::int64_t id) {
  std::lock_guard lock(app.mpv.mutex);
  if (app.mpv.player)
    (void)app.mpv.player->set_text("aid", id < 0 ? std::string("no") : std::to_string(id));
}

void player_set_sub(AppState& app, std::int64_t id) {
  std::lock_guard lock(app.mpv.mutex);
  if (app.mpv.player)
    (void)app.mpv.player->set_text("sid", id < 0 ? std::string("no") : std::to_string(id));
}

}  // namespace lumora::mpv
