// The commands on a playing player: its status, pause, mute, seek, volume and tracks. Without a
// player each does nothing.
#include <algorithm>
#include <mutex>

#include "playback/playback.hpp"

namespace lumora::playback {
namespace {

constexpr double kMaxVolume = 130.0;

// A negative id selects no track.
std::optional<std::int64_t> track_id(std::int64_t id) {
  if (id < 0) return std::nullopt;
  return id;
}

}  // namespace

app::PlayerStatus player_status(PlaybackState& playback) {
  std::lock_guard lock(playback.mpv.mutex);
  if (!playback.mpv.player) return app::empty_status();
  return playback.mpv.player->read_status();
}

Status player_set_pause(PlaybackState& playback, bool paused) {
  std::lock_guard lock(playback.mpv.mutex);
  if (!playback.mpv.player) return Ok();
  return playback.mpv.player->set_pause(paused);
}

// The refusals of the rest are ignored.

void player_set_mute(PlaybackState& playback, bool muted) {
  std::lock_guard lock(playback.mpv.mutex);
  if (playback.mpv.player) (void)playback.mpv.player->set_mute(muted);
}

void player_seek(PlaybackState& playback, double pos) {
  std::lock_guard lock(playback.mpv.mutex);
  if (playback.mpv.player) (void)playback.mpv.player->seek(pos);
}

void player_set_volume(PlaybackState& playback, double volume) {
  std::lock_guard lock(playback.mpv.mutex);
  if (playback.mpv.player)
    (void)playback.mpv.player->set_volume(std::clamp(volume, 0.0, kMaxVolume));
}

void player_set_audio(PlaybackState& playback, std::int64_t id) {
  std::lock_guard lock(playback.mpv.mutex);
  if (playback.mpv.player)
    (void)playback.mpv.player->select_track(app::TrackKind::kAudio, track_id(id));
}

void player_set_sub(PlaybackState& playback, std::int64_t id) {
  std::lock_guard lock(playback.mpv.mutex);
  if (playback.mpv.player)
    (void)playback.mpv.player->select_track(app::TrackKind::kSub, track_id(id));
}

}  // namespace lumora::playback
