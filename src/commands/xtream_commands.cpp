// get_account_info, get_movie_info, get_series_episodes and get_channel_epg: each reads its own
// arguments into what it asks of the provider; the detail frame does the rest.
#include <optional>
#include <string>
#include <utility>

#include "commands/commands.hpp"
#include "commands/xtream_frame.hpp"
#include "xtream/xtream.hpp"

namespace lumora::commands {
namespace {

// The error get_series_episodes replies with when the playlist has no Xtream account.
constexpr const char* kNotXtream = "Esta lista no es de tipo Xtream.";

// Takes no arguments of its own. The ask is set on every call, so the serialized default
// AccountInfo is the reply only for a playlist without an account: a success, not an error.
Result<XtreamDetail> read_account_info(const Args&) {
  return XtreamDetail{provider_ask<xtream::fetch_account_info, xtream::serialize_account_info>(),
                      xtream::serialize_account_info(xtream::AccountInfo{})};
}

// Nothing is asked for a channel URL without a stream id.
Result<XtreamDetail> read_movie_info(const Args& args) {
  auto channel_url = args.text("channelUrl");
  if (!channel_url) return std::move(channel_url).take_error();
  // The ask starts empty and the default MovieInfo is the fallback, so a URL without a stream id
  // still gets a normal reply.
  XtreamDetail detail{{}, xtream::serialize_movie_info(xtream::MovieInfo{})};
  if (std::optional<std::string> stream_id = xtream::stream_id_from_url(*channel_url))
    detail.ask =
        provider_ask<xtream::fetch_movie_info, xtream::serialize_movie_info>(std::move(*stream_id));
  return detail;
}

// Unlike the other three readers, a playlist without an account gets an error here, not an empty
// value. The ask is set whenever seriesId reads well, so nothing else leads to that error.
Result<XtreamDetail> read_series_episodes(const Args& args) {
  auto series_id = args.integer("seriesId");
  if (!series_id) return std::move(series_id).take_error();
  return XtreamDetail{
      provider_ask<xtream::fetch_series_episodes, xtream::serialize_series_episodes>(*series_id),
      Err(kNotXtream)};
}

// Only a missing or unreadable channelUrl is an error. A URL that yields no stream id leaves the
// ask empty, and the frame then replies with the serialized empty guide.
Result<XtreamDetail> read_channel_epg(const Args& args) {
  auto channel_url = args.text("channelUrl");
  if (!channel_url) return std::move(channel_url).take_error();
  XtreamDetail detail{{}, xtream::serialize_epg({})};
  if (std::optional<std::string> stream_id = xtream::stream_id_from_url(*channel_url))
    detail.ask =
        provider_ask<xtream::fetch_short_epg, xtream::serialize_epg>(std::move(*stream_id));
  return detail;
}

}  // namespace

// The reader is only passed on here: the task calls it later, so argument errors are settled from
// the task too.
void get_account_info(AppState& app, CommandCall&& call) {
  start_xtream_detail(app, std::move(call), read_account_info);
}
void get_movie_info(AppState& app, CommandCall&& call) {
  start_xtream_detail(app, std::move(call), read_movie_info);
}
void get_series_episodes(AppState& app, CommandCall&& call) {
  start_xtream_detail(app, std::move(call), read_series_episodes);
}
void get_channel_epg(AppState& app, CommandCall&& call) {
  start_xtream_detail(app, std::move(call), read_channel_epg);
}

}  // namespace lumora::commands
