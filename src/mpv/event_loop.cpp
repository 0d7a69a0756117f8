// The event thread of one player: waits on the player's event client and sends "player-status"
// to every window when playback changes, the position at most every 400 ms, each status only
// if it is still the latest play's on the main thread.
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
                       std::shared_ptr<std::atomic<bool>> proxied,
                       std::shared_ptr<PlayGeneration> generation, app::PlayerSetup setup) {
  using Clock = StatusThrottle::Clock;
  StatusThrottle throttle(Clock::now());
  std::int64_t started_entry = 0;
  auto send = [&] {
    // Marked before the read: a load or stop that comes during it drops the status.
    PlayGeneration::Mark mark = generation->mark(started_entry);
    JsonText payload = app::serialize_player_status(read_player_status(event_client));
    throttle.sent(Clock::now());
    if (!setup.events || !setup.main_thread) return;
    // Checked where the verbs run: a load or stop answered before this task wins over it.
    setup.main_thread->post([events = setup.events, generation, mark, payload] {
      if (generation->deliverable(mark)) events->emit("player-status", payload);
    });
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
    if (event->event_id == MPV_EVENT_START_FILE && event->data)
      started_entry = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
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
