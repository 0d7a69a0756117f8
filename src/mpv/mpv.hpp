// The libmpv driver: the player made on a libmpv handle with its option set, its verbs, its
// event thread and status reader. Playback (src/playback) drives it through app::Player.
#pragma once

#include <memory>
#include <string>

#include "app/player.hpp"
#include "common/result.hpp"

namespace lumora::mpv {

// Main thread. The libmpv player, for the program and the tests that use the real library.
Result<std::unique_ptr<app::Player>> make_mpv_player(const app::PlayerSetup& setup);

// Any thread. Seconds as handed to libmpv: exactly three decimals ("75.500").
std::string seconds_text(double seconds);

}  // namespace lumora::mpv
