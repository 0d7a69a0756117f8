// Where the video shows: over the page's rectangle, faded, or in "pip" where its page placed it
// last (filling it before that).
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "playback/playback.hpp"
#include "playback/windows.hpp"

namespace lumora::playback {
namespace {

// Rounded half away from zero, saturated to 32 bits; not a number gives 0.
std::int32_t to_pixels(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

// X11 keeps a window's position in 16 signed bits and its size in 16 unsigned bits.
constexpr std::int32_t kX11Low = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t kX11High = std::numeric_limits<std::int16_t>::max();

}  // namespace

app::VideoRect fitted_rect(app::VideoRect rect, const Result<app::InnerSize>& window) {
  std::int32_t most_wide = window ? std::clamp(window->width, 1, kX11High) : kX11High;
  std::int32_t most_high = window ? std::clamp(window->height, 1, kX11High) : kX11High;
  rect.x = std::clamp(rect.x, kX11Low, kX11High);
  rect.y = std::clamp(rect.y, kX11Low, kX11High);
  rect.width = std::clamp(rect.width, 1, most_wide);
  rect.height = std::clamp(rect.height, 1, most_high);
  return rect;
}

double placement_scale(const Result<app::InnerSize>& inner, const Result<double>& factor,
                       double vh) {
  if (inner) {
    double page_height = (std::isnan(vh) || vh < 1.0) ? 1.0 : vh;
    double scale = static_cast<double>(inner->height) / page_height;
    if (scale > 0) return scale;
  }
  if (factor) return *factor;
  return 1.0;
}

app::VideoRect scaled_rect(app::NativeHandle video, double x, double y, double w, double h,
                           double scale) {
  app::VideoRect rect;
  rect.video = video;
  rect.x = to_pixels(x * scale);
  rect.y = to_pixels(y * scale);
  rect.width = std::max(to_pixels(w * scale), 1);
  rect.height = std::max(to_pixels(h * scale), 1);
  return rect;
}

std::uint8_t opacity_alpha(double opacity) {
  if (std::isnan(opacity)) return 0;
  double alpha = std::round(std::clamp(opacity, 0.0, 1.0) * 255.0);
  return static_cast<std::uint8_t>(std::clamp(alpha, 0.0, 255.0));
}

namespace {

// A page's placement in the physical pixels of its window.
app::VideoRect window_rect(PlaybackState& playback, app::NativeHandle video,
                           const app::PagePlacement& placement, std::string_view window) {
  Result<app::InnerSize> inner = playback.windows->inner_size(window);
  double scale = placement_scale(inner, playback.windows->scale_factor(window), placement.vh);
  // A video larger than its window only costs the player memory (past 4 GB for a rectangle
  // the page never sends).
  return fitted_rect(scaled_rect(video, placement.x, placement.y, placement.w, placement.h, scale),
                     inner);
}

}  // namespace

void place_video_window(PlaybackState& playback, double x, double y, double w, double h, double vh,
                        std::string_view window) {
  app::PagePlacement placement{0, x, y, w, h, vh};
  if (window == kPipLabel) {
    auto pip = window_xid(playback, kPipLabel);
    if (pip) placement.window = *pip;
    playback.pip_placement = pip ? std::optional(placement) : std::nullopt;
  }
  app::NativeHandle video = playback.video_window.load();
  if (video == 0 || !playback.video_active.load() || !playback.windows) return;
  // In picture-in-picture only "pip" places the video; otherwise every window but "pip".
  if ((window == kPipLabel) != playback.pip_mode.load()) return;
  app::VideoRect rect = window_rect(playback, video, placement, window);
  on_surface(playback, [rect](app::VideoSurface& surface) { surface.show_at(rect); });
}

void set_video_opacity(PlaybackState& playback, double opacity) {
  app::NativeHandle video = playback.video_window.load();
  if (video == 0) return;
  std::uint8_t alpha = opacity_alpha(opacity);
  on_surface(playback,
             [video, alpha](app::VideoSurface& surface) { surface.set_opacity(video, alpha); });
}

Status set_pip(PlaybackState& playback, bool enabled, std::string_view window) {
  app::NativeHandle video = playback.video_window.load();
  if (video == 0) return Ok();
  if (enabled) {
    if (!get_pip_window(playback)) return Err("ventana pip no encontrada");
    auto pip = window_xid(playback, kPipLabel);
    if (!pip) return std::move(pip).take_error();
    auto size = playback.windows->inner_size(kPipLabel);
    if (!size) return std::move(size).take_error();
    playback.pip_mode.store(true);
    // Where the page of this window placed the video last, not over its controls: it may have
    // sent that before the video came in (as the window opened, or while a stop had taken the
    // video out), and sends a rectangle again only while it is new.
    if (playback.pip_placement && playback.pip_placement->window == *pip) {
      app::VideoRect rect = window_rect(playback, video, *playback.pip_placement, kPipLabel);
      on_surface(playback, [rect, parent = *pip](app::VideoSurface& surface) {
        surface.park(rect.video, parent);
        surface.show_at(rect);
      });
      return Ok();
    }
    std::int32_t width = std::max(size->width, 1);
    std::int32_t height = std::max(size->height, 1);
    on_surface(playback, [video, parent = *pip, width, height](app::VideoSurface& surface) {
      surface.reparent_fill(video, parent, width, height);
    });
    return Ok();
  }
  auto parent = window_xid(playback, window);
  if (!parent) return std::move(parent).take_error();
  playback.pip_mode.store(false);
  on_surface(playback, [video, parent = *parent](app::VideoSurface& surface) {
    surface.park(video, parent);
  });
  return Ok();
}

}  // namespace lumora::playback
