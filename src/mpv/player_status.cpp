// Reading a status from a player's properties.
#include <mpv/client.h>

#include <string>

#include "common/utf8.hpp"
#include "mpv/libmpv.hpp"

namespace lumora::mpv {
namespace {

// A failed read counts as false, so a property libmpv cannot supply looks the same as one that is
// off.
bool get_flag(mpv_handle* handle, const std::string& name) {
  int flag = 0;
  return mpv_get_property(handle, name.c_str(), MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

// Failure stays apart from a real 0, so each caller picks its own fallback.
std::optional<std::int64_t> get_int(mpv_handle* handle, const std::string& name) {
  std::int64_t value = 0;
  if (mpv_get_property(handle, name.c_str(), MPV_FORMAT_INT64, &value) < 0) return std::nullopt;
  return value;
}

std::optional<double> get_double(mpv_handle* handle, const std::string& name) {
  double value = 0.0;
  if (mpv_get_property(handle, name.c_str(), MPV_FORMAT_DOUBLE, &value) < 0) return std::nullopt;
  return value;
}

// A text that is unreadable or not valid UTF-8 is absent.
std::optional<std::string> get_text(mpv_handle* handle, const std::string& name) {
  char* value = nullptr;
  if (mpv_get_property(handle, name.c_str(), MPV_FORMAT_STRING, &value) < 0 || !value)
    return std::nullopt;
  std::string text(value);
  // libmpv allocated the string; it is copied first and freed here, before the UTF-8 check, so
  // both returns below release it.
  mpv_free(value);
  if (!common::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

app::PlayerStatus read_player_status(mpv_handle* handle) {
  app::PlayerStatus status;
  bool idle = get_flag(handle, "idle-active");
  bool pause = get_flag(handle, "pause");
  bool core_idle = get_flag(handle, "core-idle");
  bool cache_wait = get_flag(handle, "paused-for-cache");
  std::int64_t count = get_int(handle, "track-list/count").value_or(0);
  for (std::int64_t i = 0; i < count; ++i) {
    // For i = 1 the names read are "track-list/1/type", "track-list/1/id" and so on.
    std::string prefix = "track-list/" + std::to_string(i) + "/";
    std::string type = get_text(handle, prefix + "type").value_or("");
    // Video tracks are skipped, and so is a track whose type cannot be read, since it falls back
    // to "".
    if (type != "audio" && type != "sub") continue;
    app::TrackInfo track;
    // The id, not the list index i, is what "aid" and "sid" select by.
    track.id = get_int(handle, prefix + "id").value_or(0);
    track.kind = type;
    track.title = non_empty(get_text(handle, prefix + "title"));
    track.lang = non_empty(get_text(handle, prefix + "lang"));
    track.selected = get_flag(handle, prefix + "selected");
    (type == "audio" ? status.audio_tracks : status.sub_tracks).push_back(std::move(track));
  }
  status.time_pos = get_double(handle, "time-pos").value_or(0.0);
  status.duration = get_double(handle, "duration").value_or(0.0);
  status.seekable = get_flag(handle, "seekable");
  status.volume = get_double(handle, "volume").value_or(100.0);
  status.muted = get_flag(handle, "mute");
  status.active = !idle;
  status.paused = pause;
  // Unpaused with an idle core means playback is stalled: pause false and core_idle true gives
  // buffering. A user's pause also idles the core, so it counts only when the cache is being
  // waited for. With no file active it is false.
  status.buffering = status.active && ((!pause && core_idle) || cache_wait);
  return status;
}

}  // namespace lumora::mpv
