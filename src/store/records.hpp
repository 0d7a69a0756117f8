// The records the playlist store exchanges with the commands, the imports and the Xtream client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::store {

// playlists.kind: "m3u_url" or "xtream".
enum class PlaylistKind { M3uUrl, Xtream };

// The stored text of kind.
std::string_view playlist_kind_text(PlaylistKind kind);
// Exactly "xtream" reads as Xtream; any other text as M3uUrl.
PlaylistKind playlist_kind_from_text(std::string_view text);

// One playlist as listed. channel_count counts live channels and movies, not series.
struct PlaylistSummary {
  int64_t id = 0;
  std::string name;
  PlaylistKind kind = PlaylistKind::M3uUrl;
  int64_t channel_count = 0;
  std::optional<std::string> username;
};

// What refresh, update and the edit dialog need of a playlist. kind is the stored text as is;
// NULL columns read as empty texts; password comes from the column or the vault.
struct PlaylistSource {
  std::string kind;
  std::string url;
  std::string username;
  std::string password;

  bool operator==(const PlaylistSource&) const = default;
};

// What a save compares before it writes: row ids are handed out again, so by the time a long
// import saves, its id may name another playlist, or the same one with another source.
struct PlaylistStamp {
  int64_t created_at = 0;
  PlaylistSource source;

  bool operator==(const PlaylistStamp&) const = default;
};

// What the Xtream commands need to reach an account; same rules as PlaylistSource. Never sent
// to the page.
struct XtreamCredentials {
  std::string url;
  std::string username;
  std::string password;
};

// Content of one playlist or of all; playlists always counts every playlist.
struct ContentCounts {
  int64_t live = 0;
  int64_t movie = 0;
  int64_t series = 0;
  int64_t playlists = 0;
};

// A live channel or movie to store; content_type is "live" or "movie".
struct ChannelIn {
  std::string name;
  std::string url;
  std::optional<std::string> logo;
  std::optional<std::string> group_title;
  std::optional<std::string> tvg_id;
  std::string content_type;
};

// A series to store.
struct SeriesIn {
  int64_t series_id = 0;
  std::string name;
  std::optional<std::string> cover;
  std::optional<std::string> group_title;
};

// A playlist row to insert (the import's saving step).
struct NewPlaylist {
  std::string name;
  PlaylistKind kind = PlaylistKind::M3uUrl;
  std::optional<std::string> url;
  std::optional<std::string> username;
  std::optional<std::string> password;
};

}  // namespace lumora::store
