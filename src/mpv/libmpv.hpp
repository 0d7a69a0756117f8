// Inside the libmpv driver: the player's option set and observed properties, the status read
// from a handle, and the event thread's loop.
#pragma once

#include <mpv/client.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_call.hpp"
#include "app/player.hpp"
#include "mpv/play_generation.hpp"

namespace lumora::mpv {

// One option of the player's option set.
struct PlayerOption {
  const char* name;
  enum Kind { kInt64, kText, kFlag } kind;
  std::string text;        // kText
  std::int64_t value = 0;  // kInt64, kFlag
};

// The options set before mpv_initialize, in order: the fixed set, then the video output.
std::vector<PlayerOption> player_options(const app::PlayerSetup& setup);

// FFmpeg's options for the streams libmpv opens, set with the options and again by each load.
inline constexpr std::string_view kStreamOptions =
    "reconnect=1,reconnect_streamed=1,reconnect_delay_max=5,reconnect_on_network_error=1";

// The observed properties with their reply ids (the row number) and formats.
struct ObservedProperty {
  std::uint64_t reply_id;
  const char* name;
  mpv_format format;
};
extern const ObservedProperty kObservedProperties[10];

// The reply id of the hook that checks each address libmpv is about to open.
inline constexpr std::uint64_t kLoadHookId = 100;

// The on_load hook's body: the address libmpv is about to open ("stream-open-filename") is
// passed lower-cased when admitted, else emptied so the load fails without a connection.
void check_load(mpv_handle* client, bool proxied);

// The status read from handle's properties; unreadable values take their defaults.
app::PlayerStatus read_player_status(mpv_handle* handle);

// The event thread: waits on events until stop is set or the player shuts down, checking every
// load (check_load, with proxied as the last load's route left it), sending "player-status"
// through setup's main thread to setup's events when generation finds it still this play's
// there, and, once the video runs, the output in use to setup's outputs; destroys the event
// client at the end.
void player_event_loop(mpv_handle* event_client, std::shared_ptr<std::atomic<bool>> stop,
                       std::shared_ptr<std::atomic<bool>> proxied,
                       std::shared_ptr<PlayGeneration> generation, app::PlayerSetup setup);

}  // namespace lumora::mpv
