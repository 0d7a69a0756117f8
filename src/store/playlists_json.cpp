// JSON replies of the playlist records, keys in declaration order.
#include "store/playlists.hpp"

namespace lumora::store {

OrderedJson serialize_playlist_summary(const PlaylistSummary& summary) {
  OrderedJson object = OrderedJson::object();
  object["id"] = summary.id;
  object["name"] = summary.name;
  object["kind"] = playlist_kind_text(summary.kind);
  object["channel_count"] = summary.channel_count;
  object["username"] = optional_json(summary.username);
  return object;
}

JsonText playlist_summaries_response(const std::vector<PlaylistSummary>& summaries) {
  return to_json_text(json_array(summaries, serialize_playlist_summary));
}

OrderedJson serialize_playlist_source(const PlaylistSource& source) {
  OrderedJson object = OrderedJson::object();
  object["kind"] = source.kind;
  object["url"] = source.url;
  object["username"] = source.username;
  object["password"] = source.password;
  return object;
}

OrderedJson serialize_content_counts(const ContentCounts& counts) {
  OrderedJson object = OrderedJson::object();
  object["live"] = counts.live;
  object["movie"] = counts.movie;
  object["series"] = counts.series;
  object["playlists"] = counts.playlists;
  return object;
}

}  // namespace lumora::store
