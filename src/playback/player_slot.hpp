// Emptying the player slot: the player is told to stop and handed to a shutdown worker of its
// own. Called with the MpvState lock held.
#pragma once

#include "app/player.hpp"

namespace lumora::playback {

void retire_player(app::MpvState& mpv);

}  // namespace lumora::playback
