// The calls on a libmpv handle that the player's verbs are written with, by libmpv's own names,
// and the verbs on top of them. The handle of mpv_player.cpp makes the calls in the program;
// the verbs' tests record them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/player.hpp"
#include "common/result.hpp"
#include "mpv/play_generation.hpp"

namespace lumora::mpv {

// Each call is made on the main thread under the MpvState lock; failures are the player's error
// texts ("Raw(-5)", "Null").
class PlayerCalls {
 public:
  virtual ~PlayerCalls() = default;
  // The player library's client API version (major << 16 | minor).
  virtual std::uint64_t api_version() = 0;
  virtual Status set_flag(const char* name, bool value) = 0;
  virtual Status set_double(const char* name, double value) = 0;
  virtual Status set_text(const char* name, const std::string& value) = 0;
  // A command: its name followed by its arguments.
  virtual Status command(const std::vector<std::string>& args) = 0;
  // A command whose result names a playlist entry (loadfile): that entry's id, 0 when the
  // result names none.
  virtual Result<std::int64_t> command_entry(const std::vector<std::string>& args) = 0;
  // The status read from the player's properties; never fails.
  virtual app::PlayerStatus read_status() = 0;
};

// The player verbs made of calls. Each load stores its route's proxied in proxied, which the
// player's load check reads; each load and stop raises generation, a load then awaits its entry.
std::unique_ptr<app::Player> make_player_verbs(std::unique_ptr<PlayerCalls> calls,
                                               std::shared_ptr<std::atomic<bool>> proxied,
                                               std::shared_ptr<PlayGeneration> generation);

}  // namespace lumora::mpv
