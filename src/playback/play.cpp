// play_url and stop: the video window and the player made on first use, the route and the load;
// the video hidden and the player handed to its shutdown worker.
#include <future>
#include <mutex>

#include "mpv/stream_address.hpp"
#include "playback/playback.hpp"
#include "playback/player_route.hpp"
#include "playback/player_slot.hpp"
#include "playback/windows.hpp"

namespace lumora::playback {
namespace {

// The video window, made inside window on first use.
Result<app::NativeHandle> ensure_video_window(PlaybackState& playback, std::string_view window) {
  app::NativeHandle video = playback.video_window.load();
  if (video != 0) return video;
  auto parent = window_xid(playback, window);
  if (!parent) return std::move(parent).take_error();
  if (!playback.video_surface || !playback.main_thread) return Err("receiving on a closed channel");
  auto surface = playback.video_surface;
  Result<app::NativeHandle> created = Err("receiving on a closed channel");
  try {
    created = app::run_on_main_thread(
        *playback.main_thread, [surface, parent = *parent] { return surface->create(parent); });
  } catch (const std::future_error&) {
    return Err("receiving on a closed channel");
  }
  if (!created) return created;
  playback.video_window.store(*created);
  return created;
}

// A new player drawing into the video window (made first when needed).
Status make_player(PlaybackState& playback, std::string_view window) {
  auto video = ensure_video_window(playback, window);
  if (!video) return std::move(video).take_error();
  playback.video_active.store(true);
  app::PlayerSetup setup;
  setup.video = *video;
  setup.video_output = playback.mpv.outputs->for_new_player(
      playback.video_surface ? playback.video_surface->video_output() : "");
  setup.events = playback.events;
  setup.main_thread = playback.main_thread;
  setup.outputs = playback.mpv.outputs;
  auto player = playback.mpv.make_player ? playback.mpv.make_player(setup)
                                         : Result<std::unique_ptr<app::Player>>(Err("Null"));
  if (!player) {
    // No empty black window over the page.
    playback.video_active.store(false);
    return Err("no se pudo inicializar mpv: " + player.error());
  }
  playback.mpv.player = std::move(*player);
  return Ok();
}

}  // namespace

Status play_url(PlaybackState& playback, const proxy::ProxyState& proxy, std::string_view window,
                const std::string& url, std::optional<double> start) {
  auto address = mpv::stream_address(url);
  if (!address) return std::move(address).take_error();
  std::lock_guard lock(playback.mpv.mutex);
  // The window system destroyed the video window: the player drawing into it goes too, and
  // both are made anew.
  if (playback.video_window.load() == 0) retire_player(playback.mpv);
  if (!playback.mpv.player) LUMORA_TRY(make_player(playback, window));
  app::Player& player = *playback.mpv.player;
  auto route = player_route(proxy, playback.bridge.get(), *address);
  if (!route) return std::move(route).take_error();
  // A start of 0 or less (or not a number) plays from the stream's own start.
  std::optional<double> from = start && *start > 0 ? start : std::nullopt;
  LUMORA_TRY(player.load(*address, from, *route));
  return player.set_pause(false);
}

void stop(PlaybackState& playback, std::string_view window) {
  std::lock_guard lock(playback.mpv.mutex);
  playback.video_active.store(false);
  if (app::NativeHandle video = playback.video_window.load(); video != 0) {
    bool was_pip = playback.pip_mode.exchange(false);
    std::optional<app::NativeHandle> parent;
    if (was_pip) {
      auto handle = window_xid(playback, window);
      if (handle) parent = *handle;
    }
    on_surface(playback,
               [video, parent](app::VideoSurface& surface) { surface.hide(video, parent); });
  }
  retire_player(playback.mpv);
}

}  // namespace lumora::playback
