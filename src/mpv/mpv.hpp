// Playback: the player commands on the player slot and the video window, the placement of the
// video over the page and in picture-in-picture, the player status record, and the libmpv
// player itself. Every command runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/player.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace lumora::mpv {

using app::AppState;

// The player commands. Main thread; each holds the MpvState lock for its whole run.

// Loads url into the player, making the video window and the player first when needed, with
// the proxy in use; the error text of the failing step (only network stream URLs play, and
// with a proxy in use only through it).
Status play_url(AppState& app, std::string_view window, const std::string& url,
                std::optional<double> start);
// Hides the video window (back into window first when it was in "pip") and hands the player
// to its shutdown worker.
void stop(AppState& app, std::string_view window);
// The player's status; the empty status without a player.
app::PlayerStatus player_status(AppState& app);
// Sets "pause"; the player's error text when it refuses.
Status player_set_pause(AppState& app, bool paused);
void player_set_mute(AppState& app, bool muted);
void player_seek(AppState& app, double pos);
void player_set_volume(AppState& app, double volume);
void player_set_audio(AppState& app, std::int64_t id);
void player_set_sub(AppState& app, std::int64_t id);

// Placement. Main thread.

// Places the video window over the page's rectangle (CSS pixels; vh the page's inner height)
// when a player's video is active and window matches pip_mode. The rectangle of "pip" is kept
// whatever the mode, for set_pip.
void place_video_window(AppState& app, double x, double y, double w, double h, double vh,
                        std::string_view window);
// Fades the video window (0 to 1).
void set_video_opacity(AppState& app, double opacity);
// Moves the video into "pip", at the placement its page sent last (filling it when its page has
// sent none), or back into window, parked off screen.
Status set_pip(AppState& app, bool enabled, std::string_view window);

// Window life. Main thread.

// Installs the libmpv player factory, and drops the video handle when the window system
// destroys the video window anyway. Once, after set-up.
void install_player(AppState& app);
// Before a window is destroyed by any path: the video window it holds moves into "main".
void before_window_destroyed(AppState& app, std::string_view label);
// The last window went: stops the player and waits for its shutdown at most timeout, then
// stops the bridge. Before the application state is destroyed.
void shutdown_playback(AppState& app, std::chrono::milliseconds timeout);

// Records and texts. Any thread.

// The status of no player: every flag false, every number 0.0, no tracks.
app::PlayerStatus empty_status();
JsonText serialize_player_status(const app::PlayerStatus& status);
// Seconds as handed to libmpv: exactly three decimals ("75.500").
std::string seconds_text(double seconds);
// True for the URL schemes of network streams the player may open.
bool is_stream_url(std::string_view url);

// The placement's arithmetic, for tests. The scale from physical to CSS pixels: inner height
// over vh (at least 1), else the scale factor, else 1.0.
double placement_scale(const Result<app::InnerSize>& inner, const Result<double>& factor,
                       double vh);
// x, y, w, h scaled, rounded half away from zero and saturated; width and height at least 1.
app::VideoRect scaled_rect(app::NativeHandle video, double x, double y, double w, double h,
                           double scale);
// rect within what X11 holds, no wider nor higher than the window it lies in (when its size is
// known); positions stay, so a rectangle off screen stays off screen.
app::VideoRect fitted_rect(app::VideoRect rect, const Result<app::InnerSize>& window);
// The window alpha of a page opacity.
std::uint8_t opacity_alpha(double opacity);

// The libmpv player, for the program and the tests that use the real library.
Result<std::unique_ptr<app::Player>> make_mpv_player(const app::PlayerSetup& setup);

}  // namespace lumora::mpv
