// The player status's JSON form; counting the shutdown workers of stopped players; the video
// output the players settled on.
#include "app/player.hpp"

namespace lumora::app {

// The status as the page reads it, written where the records live so that lookup finds it.
LUMORA_JSON_FIELDS(TrackInfo, id, kind, title, lang, selected)
LUMORA_JSON_FIELDS(PlayerStatus, active, paused, buffering, time_pos, duration, seekable, volume,
                   muted, audio_tracks, sub_tracks)

PlayerStatus empty_status() {
  return PlayerStatus{};
}

JsonText serialize_player_status(const PlayerStatus& status) {
  return to_json_text(OrderedJson(status));
}

std::shared_ptr<void> ShutdownWorkers::enter() {
  {
    std::lock_guard lock(count_->mutex);
    ++count_->running;
  }
  return std::shared_ptr<void>(nullptr, [count = count_](void*) {
    std::lock_guard lock(count->mutex);
    if (--count->running == 0) count->idle.notify_all();
  });
}

bool ShutdownWorkers::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(count_->mutex);
  return count_->idle.wait_for(lock, timeout, [this] { return count_->running == 0; });
}

std::string VideoOutputChoice::for_new_player(const std::string& listed) {
  std::lock_guard lock(mutex_);
  return settled_.empty() ? listed : settled_;
}

void VideoOutputChoice::record(const std::string& listed, const std::string& in_use) {
  // Kept only when libmpv had to go past the list's first output.
  if (in_use.empty() || in_use == listed.substr(0, listed.find(','))) return;
  std::lock_guard lock(mutex_);
  settled_ = in_use;
}

}  // namespace lumora::app
