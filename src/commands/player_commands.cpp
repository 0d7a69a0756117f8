// The player and video-window commands: their arguments read in order, the work done by the
// playback subsystem on the main thread, the reply given before they return.
#include "bridge/bridge.hpp"
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/dispatcher.hpp"
#include "mpv/mpv.hpp"
#include "mpv/windows.hpp"

namespace lumora::commands {
namespace {

void reply(CommandCall& call, const Status& status) {
  if (status) {
    call.resolver->resolve(json_null());
  } else {
    call.resolver->reject(json_string(status.error()));
  }
}

// Replies the argument error and gives false when one of results failed, in their order.
template <class... R>
bool read_all(CommandCall& call, const R&... results) {
  bool ok = true;
  auto check = [&](const auto& result) {
    if (ok && !result) {
      call.resolver->reject(json_string(result.error()));
      ok = false;
    }
  };
  (check(results), ...);
  return ok;
}

}  // namespace

void play_url(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto url = args.text("url");
  if (!read_all(call, url)) return;
  auto start = args.opt_number("start");
  if (!read_all(call, start)) return;
  reply(call, mpv::play_url(app, call.window, *url, *start));
}

void stop(AppState& app, CommandCall&& call) {
  mpv::stop(app, call.window);
  call.resolver->resolve(json_null());
}

void player_status(AppState& app, CommandCall&& call) {
  call.resolver->resolve(mpv::serialize_player_status(mpv::player_status(app)));
}

void player_set_pause(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto paused = args.boolean("paused");
  if (!read_all(call, paused)) return;
  reply(call, mpv::player_set_pause(app, *paused));
}

void player_set_mute(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto muted = args.boolean("muted");
  if (!read_all(call, muted)) return;
  mpv::player_set_mute(app, *muted);
  call.resolver->resolve(json_null());
}

void player_seek(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto pos = args.number("pos");
  if (!read_all(call, pos)) return;
  mpv::player_seek(app, *pos);
  call.resolver->resolve(json_null());
}

void player_set_volume(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto volume = args.number("volume");
  if (!read_all(call, volume)) return;
  mpv::player_set_volume(app, *volume);
  call.resolver->resolve(json_null());
}

void player_set_audio(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto id = args.integer("id");
  if (!read_all(call, id)) return;
  mpv::player_set_audio(app, *id);
  call.resolver->resolve(json_null());
}

void player_set_sub(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto id = args.integer("id");
  if (!read_all(call, id)) return;
  mpv::player_set_sub(app, *id);
  call.resolver->resolve(json_null());
}

void set_video_rect(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto x = args.number("x");
  if (!read_all(call, x)) return;
  auto y = args.number("y");
  if (!read_all(call, y)) return;
  auto w = args.number("w");
  if (!read_all(call, w)) return;
  auto h = args.number("h");
  if (!read_all(call, h)) return;
  auto vh = args.number("vh");
  if (!read_all(call, vh)) return;
  mpv::place_video_window(app, *x, *y, *w, *h, *vh, call.window);
  call.resolver->resolve(json_null());
}

void set_video_opacity(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto opacity = args.number("opacity");
  if (!read_all(call, opacity)) return;
  mpv::set_video_opacity(app, *opacity);
  call.resolver->resolve(json_null());
}

void set_pip(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto enabled = args.boolean("enabled");
  if (!read_all(call, enabled)) return;
  reply(call, mpv::set_pip(app, *enabled, call.window));
}

void install_playback(app::AppState& app) {
  app.bridge = bridge::make_proxy_bridge(app.proxy);
  app.proxy.set_bridge_stopper([bridge = app.bridge.get()] { bridge->stop(); });
  mpv::install_player(app);
}

void shutdown_playback(app::AppState& app) {
  mpv::shutdown_playback(app, kPlayerShutdownBound);
  app.proxy.set_bridge_stopper({});
}

void before_window_destroyed(app::AppState& app, std::string_view label) {
  // The player draws into a child of "main", whose going ends the program: stop it while that
  // window still exists, or libmpv's own X connection fails on a window already destroyed.
  if (label == mpv::kMainLabel) {
    shutdown_playback(app);
    return;
  }
  mpv::before_window_destroyed(app, label);
}

}  // namespace lumora::commands
