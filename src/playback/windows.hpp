// The shell's windows as playback uses them: native handles by label, with their error texts,
// and the video surface's operations run on the main thread.
#pragma once

#include <string_view>

#include "app/playback_state.hpp"
#include "common/result.hpp"

namespace lumora::playback {

inline constexpr std::string_view kPipLabel = "pip";
inline constexpr std::string_view kMainLabel = "main";

// The X11 window of the window labelled label: "handle de ventana: <reason>" when the shell
// gives none, "ventana no X11: <kind>" for another kind of handle.
Result<app::NativeHandle> window_xid(app::PlaybackState& playback, std::string_view label);

// True when the window "pip" exists.
bool get_pip_window(app::PlaybackState& playback);

// Runs op on the main thread with the video surface: at once on the main thread.
template <class Op>
void on_surface(app::PlaybackState& playback, Op op) {
  auto surface = playback.video_surface;
  if (!surface || !playback.main_thread) return;
  app::post_to_main_thread(*playback.main_thread, [surface, op = std::move(op)] { op(*surface); });
}

}  // namespace lumora::playback
