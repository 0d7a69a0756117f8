// JSON replies of the playlist records, keys in declaration order.
#include "store/playlists.hpp"

namespace lumora::store {

// Turns playlist records into JSON, building a summary key by key and the other records through
// their field lists. The list reply applies the summary serializer to each element, so a single
// summary and a listed one have the same shape.
OrderedJson serialize_playlist_summary(const PlaylistSummary& summary) {
  OrderedJson object = OrderedJson::object();
  object["id"] = summary.id;
  object["name"] = summary.name;
  // The enum is written as its stored text, "xtream" or "m3u_url", not as a number.
  object["kind"] = playlist_kind_text(summary.kind);
  object["channel_count"] = summary.channel_count;
  object["username"] = optional_json(summary.username);
  return object;
}

JsonText playlist_summaries_response(const std::vector<PlaylistSummary>& summaries) {
  return to_json_text(json_array(summaries, serialize_playlist_summary));
}

// These field lists provide the conversions that the OrderedJson constructor calls below rely on.
LUMORA_JSON_FIELDS(PlaylistSource, kind, url, username, password)
LUMORA_JSON_FIELDS(ContentCounts, live, movie, series, playlists)

OrderedJson serialize_playlist_source(const PlaylistSource& source) {
  return OrderedJson(source);
}

OrderedJson serialize_content_counts(const ContentCounts& counts) {
  return OrderedJson(counts);
}

}  // namespace lumora::store
