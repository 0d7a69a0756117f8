// The player and video-window commands: their arguments read in order, the work done by
// playback on the main thread, the reply given before they return.
#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/dispatcher.hpp"
#include "playback/playback.hpp"

namespace lumora::commands {
namespace {

// Carries out the page's player commands: a handler reads its arguments, calls playback and
// settles the call's resolver before it returns. When read_all gives false the call has already
// been rejected, so the handler must return at once, without using the value or replying again.
// Playback calls that return a Status are answered through reply; the others resolve right after
// the call. The last three functions answer no command and pass the app's playback and proxy on
// for setup, shutdown and a window's end.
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
  // Once ok is false the remaining checks do nothing, so the resolver is rejected at most once.
  // The comma fold runs left to right: for a good, a bad and another bad result, the second one's
  // error is sent.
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

// The url is checked before "start" is read, so its error wins when both are wrong. *start unwraps
// the Result alone: playback still receives an optional, empty when the page gave no start.
void play_url(AppState& app, CommandCall&& call) {
  Args args(call.command, call.body);
  auto url = args.text("url");
  if (!read_all(call, url)) return;
  auto start = args.opt_number("start");
  if (!read_all(call, start)) return;
  reply(call, playback::play_url(app.playback, app.proxy, call.window, *url, *start));
}

void stop(app::PlaybackState& state, CommandCall&& call) {
  playback::stop(state, call.window);
  call.resolver->resolve(json_null());
}

void player_status(app::PlaybackState& state, CommandCall&& call) {
  call.resolver->resolve(app::serialize_player_status(playback::player_status(state)));
}

// Pausing returns a Status, so a failure in playback reaches the page as a rejection; muting,
// below, returns nothing to report and resolves with null.
void player_set_pause(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto paused = args.boolean("paused");
  if (!read_all(call, paused)) return;
  reply(call, playback::player_set_pause(state, *paused));
}

void player_set_mute(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto muted = args.boolean("muted");
  if (!read_all(call, muted)) return;
  playback::player_set_mute(state, *muted);
  call.resolver->resolve(json_null());
}

// The position is handed on exactly as read; no range is applied at this level.
void player_seek(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto pos = args.number("pos");
  if (!read_all(call, pos)) return;
  playback::player_seek(state, *pos);
  call.resolver->resolve(json_null());
}

void player_set_volume(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto volume = args.number("volume");
  if (!read_all(call, volume)) return;
  playback::player_set_volume(state, *volume);
  call.resolver->resolve(json_null());
}

void player_set_audio(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto id = args.integer("id");
  if (!read_all(call, id)) return;
  playback::player_set_audio(state, *id);
  call.resolver->resolve(json_null());
}

void player_set_sub(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto id = args.integer("id");
  if (!read_all(call, id)) return;
  playback::player_set_sub(state, *id);
  call.resolver->resolve(json_null());
}

// The five numbers are read and checked in turn, and the window is placed once all of them are
// good: with "y" and "h" both missing, the page gets the error for "y" and the window stays where
// it was.
void set_video_rect(app::PlaybackState& state, CommandCall&& call) {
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
  playback::place_video_window(state, *x, *y, *w, *h, *vh, call.window);
  call.resolver->resolve(json_null());
}

void set_video_opacity(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto opacity = args.number("opacity");
  if (!read_all(call, opacity)) return;
  playback::set_video_opacity(state, *opacity);
  call.resolver->resolve(json_null());
}

// The reply carries playback's Status, so a switch that fails rejects the call.
void set_pip(app::PlaybackState& state, CommandCall&& call) {
  Args args(call.command, call.body);
  auto enabled = args.boolean("enabled");
  if (!read_all(call, enabled)) return;
  reply(call, playback::set_pip(state, *enabled, call.window));
}

void install_playback(app::AppState& app) {
  playback::install_playback(app.playback, app.proxy);
}

void shutdown_playback(app::AppState& app) {
  playback::shutdown_playback(app.playback, app.proxy);
}

void before_window_destroyed(app::AppState& app, std::string_view label) {
  playback::before_window_destroyed(app.playback, app.proxy, label);
}

}  // namespace lumora::commands
