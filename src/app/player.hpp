// Player: one media player instance as playback drives it, through its verbs (libmpv in the
// program, fakes in tests), its status record and its JSON form, the route a stream takes, and
// MpvState, the managed slot that holds it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command_call.hpp"
#include "app/main_thread.hpp"
#include "app/window_events.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace lumora::app {

struct TrackInfo {
  std::int64_t id = 0;
  std::string kind;  // "audio" or "sub"
  std::optional<std::string> title;
  std::optional<std::string> lang;
  bool selected = false;

  bool operator==(const TrackInfo&) const = default;
};

struct PlayerStatus {
  bool active = false;
  bool paused = false;
  bool buffering = false;
  double time_pos = 0.0;
  double duration = 0.0;
  bool seekable = false;
  double volume = 0.0;  // the empty status has 0.0; a status read from a player 100.0 at worst
  bool muted = false;
  std::vector<TrackInfo> audio_tracks;
  std::vector<TrackInfo> sub_tracks;
};

// How the player reaches a stream: through the HTTP proxy at proxy_url (empty: straight to the
// server), and with proxied, opening nothing that proxy does not carry, the stream's own
// addresses inside it (playlist entries, HLS segments) included.
struct PlayerRoute {
  std::string proxy_url;
  bool proxied = false;

  bool operator==(const PlayerRoute&) const = default;
};

// The kinds of track a player can select.
enum class TrackKind { kAudio, kSub };

// One player, driven by its verbs. The verbs are called under the MpvState lock on the main
// thread; its event thread runs on its own. Failures are the player's error texts ("Raw(-5)",
// "Null"), with what failed before them where a verb has several steps.
class Player {
 public:
  // Ends the player's event thread (its own stop flag) and destroys the player. Slow: run by
  // the shutdown worker, never on the main thread.
  virtual ~Player() = default;
  // Replaces what plays with address (as stream_address gives it), from start seconds when
  // given, else from the stream's own start, reaching it by route.
  virtual Status load(const std::string& address, std::optional<double> start,
                      const PlayerRoute& route) = 0;
  virtual Status set_pause(bool paused) = 0;
  virtual Status set_mute(bool muted) = 0;
  // To seconds from the stream's start.
  virtual Status seek(double seconds) = 0;
  // Percent, 100 the stream's own level.
  virtual Status set_volume(double volume) = 0;
  // The track of kind with this id; none: no track of that kind.
  virtual Status select_track(TrackKind kind, std::optional<std::int64_t> id) = 0;
  // Stops playing; the player stays until it is destroyed.
  virtual Status stop() = 0;
  // The status read from the player; never fails.
  virtual PlayerStatus read_status() = 0;
};

// The status of no player: every flag false, every number 0.0, no tracks.
PlayerStatus empty_status();
// Any thread. The status as the page reads it.
JsonText serialize_player_status(const PlayerStatus& status);

// The video output of the players of this process. On a display where the first output of the
// surface's list is refused (a software renderer), libmpv goes on down the list; later players
// get the output it settled on instead of probing again (on Xvfb, an X11 output closed after a
// second refused probe in the process loses its X connection, and the process with it).
class VideoOutputChoice {
 public:
  // Any thread. The list a new player gets: the output settled on, else listed.
  std::string for_new_player(const std::string& listed);
  // Any thread. in_use is the output a player given listed runs with.
  void record(const std::string& listed, const std::string& in_use);

 private:
  std::mutex mutex_;
  std::string settled_;
};

// What a new player is made with.
struct PlayerSetup {
  NativeHandle video = 0;                      // the window it draws into
  std::string video_output;                    // the list of video outputs it tries in order
  std::shared_ptr<EventSink> events;           // "player-status" goes here
  std::shared_ptr<MainThread> main_thread;     // where each event is checked and sent
  std::shared_ptr<VideoOutputChoice> outputs;  // told the output the player runs with
};

// Makes a player: created, options set, initialised, its event thread started. The error is the
// player's text of the failing step.
using PlayerFactory = std::function<Result<std::unique_ptr<Player>>(const PlayerSetup&)>;

// The shutdown workers still running, so shutdown can wait for them within a bound.
class ShutdownWorkers {
 public:
  // Any thread. Counts one worker until the returned token goes.
  std::shared_ptr<void> enter();
  // Any thread. True when no worker runs, waiting at most timeout for the last to end.
  bool wait_idle(std::chrono::milliseconds timeout);

 private:
  // Shared with the tokens: a worker that outlives the state still counts down safely.
  struct Count {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

// The managed player slot: one mutex around the optional player. Only play_url fills it, only
// stop (and shutdown) empties it; every player command holds the lock for its whole run.
struct MpvState {
  std::mutex mutex;
  std::unique_ptr<Player> player;
  PlayerFactory make_player;  // installed at start
  ShutdownWorkers workers;
  std::shared_ptr<VideoOutputChoice> outputs = std::make_shared<VideoOutputChoice>();
};

}  // namespace lumora::app
