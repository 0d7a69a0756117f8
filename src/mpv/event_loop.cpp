// The event thread of one player: waits on the player's event client and sends "player-status"
// to every window when playback changes, the position at most every 400 ms.
#include <cstring>
#include <optional>
#include <string>

#include "mpv/libmpv.hpp"
#include "mpv/status_throttle.hpp"
#include "mpv/stream_address.hpp"

namespace lumora::mpv {
namespace {

constexpr double kWaitSeconds = 0.25;

// The events after which the status has changed as a whole.
bool is_status_event(mpv_event_id id) {
  switch (id) {
    case MPV_EVENT_START_FILE:
    case MPV_EVENT_FILE_LOADED:
    case MPV_EVENT_VIDEO_RECONFIG:
    case MPV_EVENT_AUDIO_RECONFIG:
    case MPV_EVENT_SEEK:
    case MPV_EVENT_PLAYBACK_RESTART:
      return true;
    default:
      return false;
  }
}

}  // namespace

void check_load(mpv_handle* client, bool proxied) {
  std::optional<std::string> admitted;
  if (char* opening = mpv_get_property_string(client, "stream-open-filename")) {
    std::string url(opening);
    mpv_free(opening);
    if (auto address = admitted_address(url, proxied)) admitted = *address;
    if (admitted == url) return;
  }
  std::string replacement = admitted.value_or("");
  if (mpv_set_property_string(client, "stream-open-filename", replacement.c_str()) >= 0) return;
  // An address that cannot be changed is not opened at all.
  const char* stop[] = {"stop", nullptr};
  (void)mpv_command(client, stop);
}

void player_event_loop(mpv_handle* event_client, std::shared_ptr<std::atomic<bool>> stop,
                       std::shared_ptr<std::atomic<bool>> proxied, app::PlayerSetup setup) {
  using Clock = StatusThrottle::Clock;
  StatusThrottle throttle(Clock::now());
  auto send = [&] {
    app::PlayerStatus status = read_player_status(event_client);
    if (setup.events) setup.events->emit("player-status", app::serialize_player_status(status));
    throttle.sent(Clock::now());
  };
  bool output_told = false;
  while (!stop->load()) {
    mpv_event* event = mpv_wait_event(event_client, kWaitSeconds);
    if (event->event_id == MPV_EVENT_NONE) continue;
    if (event->event_id == MPV_EVENT_SHUTDOWN) break;
    if (event->event_id == MPV_EVENT_HOOK) {
      // libmpv waits for the answer before it opens anything.
      if (event->reply_userdata == kLoadHookId)
        check_load(event_client, proxied && proxied->load());
      mpv_hook_continue(event_client, static_cast<mpv_event_hook*>(event->data)->id);
      continue;
    }
    if (event->event_id == MPV_EVENT_END_FILE) {
      // A stream that ended with an error is reported, and the thread goes on for the next
      // stream this player loads.
      auto* end = static_cast<mpv_event_end_file*>(event->data);
      if (end && end->reason == MPV_END_FILE_REASON_ERROR) send();
      continue;
    }
    // We make no asynchronous requests; an event carrying an error is not ours to act on.
    if (event->error < 0) continue;
    if (event->event_id == MPV_EVENT_VIDEO_RECONFIG && !output_told && setup.outputs) {
      if (char* in_use = mpv_get_property_string(event_client, "current-vo")) {
        output_told = true;
        setup.outputs->record(setup.video_output, in_use);
        mpv_free(in_use);
      }
    }
    if (is_status_event(event->event_id)) {
      send();
      continue;
    }
    if (event->event_id != MPV_EVENT_PROPERTY_CHANGE) continue;
    auto* change = static_cast<mpv_event_property*>(event->data);
    if (!change || change->format == MPV_FORMAT_NONE) continue;
    if (std::strcmp(change->name, "time-pos") == 0 && !throttle.position_due(Clock::now()))
      continue;
    send();
  }
  mpv_destroy(event_client);
}

}  // namespace lumora::mpv
