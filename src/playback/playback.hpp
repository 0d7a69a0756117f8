// Playback: the player commands on the player slot and the video window, the placement of the
// video over the page and in picture-in-picture, and playback's life across the program's
// windows. The player is driven through its verbs (app::Player); libmpv's own terms stay in
// src/mpv. Every function runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/playback_state.hpp"
#include "app/player.hpp"
#include "common/result.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::playback {

using app::PlaybackState;

// How long the program waits at exit for the player to shut down.
inline constexpr std::chrono::milliseconds kPlayerShutdownBound{5000};

// The player commands. Each holds the MpvState lock for its whole run.

// Loads url into the player, making the video window and the player first when needed, by the
// route the proxy in use gives; the error text of the failing step (only network stream URLs
// play, and with a proxy in use only through it).
Status play_url(PlaybackState& playback, const proxy::ProxyState& proxy, std::string_view window,
                const std::string& url, std::optional<double> start);
// Hides the video window (back into window first when it was in "pip") and hands the player
// to its shutdown worker.
void stop(PlaybackState& playback, std::string_view window);
// The player's status; the empty status without a player.
app::PlayerStatus player_status(PlaybackState& playback);
// Pauses or plays on; the player's error text when it refuses.
Status player_set_pause(PlaybackState& playback, bool paused);
void player_set_mute(PlaybackState& playback, bool muted);
void player_seek(PlaybackState& playback, double pos);
// Volume held to 0..130.
void player_set_volume(PlaybackState& playback, double volume);
// A track by id; a negative id: none of that kind.
void player_set_audio(PlaybackState& playback, std::int64_t id);
void player_set_sub(PlaybackState& playback, std::int64_t id);

// Placement.

// Places the video window over the page's rectangle (CSS pixels; vh the page's inner height)
// when a player's video is active and window matches pip_mode. The rectangle of "pip" is kept
// whatever the mode, for set_pip.
void place_video_window(PlaybackState& playback, double x, double y, double w, double h, double vh,
                        std::string_view window);
// Fades the video window (0 to 1).
void set_video_opacity(PlaybackState& playback, double opacity);
// Moves the video into "pip", at the placement its page sent last (filling it when its page has
// sent none), or back into window, parked off screen.
Status set_pip(PlaybackState& playback, bool enabled, std::string_view window);

// Playback's life.

// Once, after set-up: the loopback bridge with the hook that stops it when the proxy stops
// being a SOCKS one, then install_player.
void install_playback(PlaybackState& playback, proxy::ProxyState& proxy);
// The libmpv player factory unless one is installed, and the video handle dropped when the
// window system destroys the video window anyway.
void install_player(PlaybackState& playback);
// Before a window is destroyed by any path. "main" going ends the program: playback shuts down
// while that window still exists. Any other window's video window moves into "main" first.
void before_window_destroyed(PlaybackState& playback, proxy::ProxyState& proxy,
                             std::string_view label);
// Before a window other than "main" is destroyed: the video window it holds moves into "main".
void move_video_to_main(PlaybackState& playback, std::string_view label);
// The last window went: stops the player and waits for its shutdown at most timeout, then
// stops the bridge and drops its hook. Before the application state is destroyed.
void shutdown_playback(PlaybackState& playback, proxy::ProxyState& proxy,
                       std::chrono::milliseconds timeout = kPlayerShutdownBound);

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

}  // namespace lumora::playback
