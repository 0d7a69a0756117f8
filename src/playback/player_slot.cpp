// The shutdown worker of a stopped player.
#include "playback/player_slot.hpp"

#include <system_error>
#include <thread>

namespace lumora::playback {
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
  (void)player->stop();
  start_shutdown_worker(mpv, std::move(player));
}

}  // namespace lumora::playback
