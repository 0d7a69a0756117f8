// The player's verbs in libmpv's terms: a load sets the route's proxy and what FFmpeg may open,
// then loads; the others set one property or run one command each.
#include <fmt/format.h>

#include "mpv/libmpv.hpp"
#include "mpv/mpv.hpp"
#include "mpv/player_calls.hpp"

namespace lumora::mpv {
namespace {

constexpr std::uint64_t kLastVersionWithoutIndex = 0x20002;

// With a proxy in use only the protocols that go through it (and those that carry no
// connection of their own) are allowed, for the streams libmpv opens and for its demuxer, so a
// stream found inside another (an HLS segment) cannot go around it either.
constexpr std::string_view kProxiedProtocols =
    "protocol_whitelist=[http,https,tls,tcp,httpproxy,crypto,data]";

class PlayerVerbs final : public app::Player {
 public:
  PlayerVerbs(std::unique_ptr<PlayerCalls> calls, std::shared_ptr<std::atomic<bool>> proxied,
              std::shared_ptr<PlayGeneration> generation)
      : calls_(std::move(calls)),
        proxied_(std::move(proxied)),
        generation_(std::move(generation)) {}

  Status load(const std::string& address, std::optional<double> start,
              const app::PlayerRoute& route) override {
    // What the old file reports from here on is not this play's; a failed load awaits nothing.
    generation_->raise();
    proxied_->store(route.proxied);
    LUMORA_TRY(apply_route(route));
    auto entry = calls_->command_entry(loadfile_args(address, start));
    if (!entry) return Err("error al cargar la URL: " + entry.error());
    generation_->await(*entry);
    return Ok();
  }
  Status set_pause(bool paused) override { return calls_->set_flag("pause", paused); }
  Status set_mute(bool muted) override { return calls_->set_flag("mute", muted); }
  Status seek(double seconds) override {
    return calls_->command({"seek", seconds_text(seconds), "absolute"});
  }
  Status set_volume(double volume) override { return calls_->set_double("volume", volume); }
  Status select_track(app::TrackKind kind, std::optional<std::int64_t> id) override {
    return calls_->set_text(kind == app::TrackKind::kAudio ? "aid" : "sid",
                            id ? std::to_string(*id) : std::string("no"));
  }
  Status stop() override {
    generation_->raise();
    return calls_->command({"stop"});
  }
  app::PlayerStatus read_status() override { return calls_->read_status(); }

 private:
  // Points the player at the route's proxy. Straight, a refused setting leaves libmpv's own;
  // through a proxy (the one in use or the desktop's), the stream plays as the route says or
  // not at all.
  Status apply_route(const app::PlayerRoute& route) {
    if (!route.proxied) {
      (void)calls_->set_text("http-proxy", route.proxy_url);
      (void)calls_->set_text("stream-lavf-o", std::string(kStreamOptions));
      (void)calls_->set_text("demuxer-lavf-o", "");
      return Ok();
    }
    Status set = calls_->set_text("http-proxy", route.proxy_url);
    if (set)
      set = calls_->set_text("stream-lavf-o",
                             fmt::format("{},{}", kStreamOptions, kProxiedProtocols));
    if (set) set = calls_->set_text("demuxer-lavf-o", std::string(kProxiedProtocols));
    if (!set) return Err("no se pudo aplicar el proxy al reproductor: " + set.error());
    return Ok();
  }

  // The loadfile command for address, by the library's client API version.
  std::vector<std::string> loadfile_args(const std::string& address, std::optional<double> start) {
    std::vector<std::string> args = {"loadfile", address, "replace"};
    if (start) {
      if (calls_->api_version() >= kLastVersionWithoutIndex + 1) args.push_back("0");
      args.push_back("start=" + seconds_text(*start));
    }
    return args;
  }

  std::unique_ptr<PlayerCalls> calls_;
  std::shared_ptr<std::atomic<bool>> proxied_;
  std::shared_ptr<PlayGeneration> generation_;
};

}  // namespace

std::string seconds_text(double seconds) {
  return fmt::format("{:.3f}", seconds);
}

std::unique_ptr<app::Player> make_player_verbs(std::unique_ptr<PlayerCalls> calls,
                                               std::shared_ptr<std::atomic<bool>> proxied,
                                               std::shared_ptr<PlayGeneration> generation) {
  return std::make_unique<PlayerVerbs>(std::move(calls), std::move(proxied), std::move(generation));
}

}  // namespace lumora::mpv
