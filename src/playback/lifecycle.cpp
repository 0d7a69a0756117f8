// Playback's place in the program's life: installed after set-up, the video window kept across
// the windows that hold it, and the player and the bridge ended before the state goes.
#include <cstdio>
#include <mutex>

#include "bridge/bridge.hpp"
#include "mpv/mpv.hpp"
#include "playback/playback.hpp"
#include "playback/player_slot.hpp"
#include "playback/windows.hpp"

namespace lumora::playback {

void install_playback(PlaybackState& playback, proxy::ProxyState& proxy) {
  playback.bridge = bridge::make_proxy_bridge(proxy);
  proxy.set_bridge_stopper([bridge = playback.bridge.get()] { bridge->stop(); });
  install_player(playback);
}

void install_player(PlaybackState& playback) {
  if (!playback.mpv.make_player) playback.mpv.make_player = mpv::make_mpv_player;
  if (!playback.video_surface) return;
  playback.video_surface->on_lost([&playback](app::NativeHandle video) {
    // The next play_url makes a new window (and a new player for it).
    if (playback.video_window.compare_exchange_strong(video, 0)) playback.pip_mode.store(false);
  });
}

void move_video_to_main(PlaybackState& playback, std::string_view label) {
  app::NativeHandle video = playback.video_window.load();
  if (video == 0 || !playback.video_surface || label == kMainLabel) return;
  auto going = window_xid(playback, label);
  if (!going || playback.video_surface->parent_of(video) != *going) return;
  auto main = window_xid(playback, kMainLabel);
  if (!main) return;
  // The video outlives the window that held it: parked in "main" until the next placement.
  playback.pip_mode.store(false);
  playback.video_surface->park(video, *main);
}

void before_window_destroyed(PlaybackState& playback, proxy::ProxyState& proxy,
                             std::string_view label) {
  // The player draws into a child of "main", whose going ends the program: stop it while that
  // window still exists, or libmpv's own X connection fails on a window already destroyed.
  if (label == kMainLabel) {
    shutdown_playback(playback, proxy);
    return;
  }
  move_video_to_main(playback, label);
}

void shutdown_playback(PlaybackState& playback, proxy::ProxyState& proxy,
                       std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(playback.mpv.mutex);
    playback.video_active.store(false);
    retire_player(playback.mpv);
  }
  if (!playback.mpv.workers.wait_idle(timeout))
    std::fprintf(stderr, "lumoracast: the player did not shut down in time\n");
  if (playback.bridge) playback.bridge->stop();
  if (playback.video_surface) playback.video_surface->on_lost({});
  proxy.set_bridge_stopper({});
}

}  // namespace lumora::playback
