// Playlist store: list, rename, update, delete, read the source or credentials, replace the
// whole content in one transaction, count content; and the JSON of these records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "store/database.hpp"
#include "store/password_vault.hpp"
#include "store/records.hpp"

namespace lumora::store {

// DbState held. Every playlist, oldest first, with its channel count.
Result<std::vector<PlaylistSummary>> db_list_playlists(Database& db);
// DbState held. Steps stmt (id, name, kind, count, username) to the next summary; none at end.
Result<std::optional<PlaylistSummary>> next_playlist_row(Statement& stmt);

// DbState held. Inserts a new playlist row with its password in the column and returns its id.
// Any vault entry left under that id (row ids are handed out again) is removed first; the
// caller then moves a non-empty password with db_move_password_to_vault.
Result<int64_t> db_insert_playlist(Database& db, PasswordVault& vault, const NewPlaylist& playlist);
// DbState held, inside the caller's transaction. Inserts the row with its password in the
// column and returns its id; the vault is not touched (see db_store_playlist_password).
Result<int64_t> db_insert_playlist_row(Database& db, const NewPlaylist& playlist);
// DbState held. Deletes the playlist (its content, favourites and history cascade) and then its
// vault entry. An unknown id succeeds and changes nothing but the vault entry.
Status db_delete_playlist(Database& db, PasswordVault& vault, int64_t id);
// DbState held. Sets the name (the caller trims it). An unknown id succeeds.
Status db_rename_playlist(Database& db, int64_t id, std::string_view name);
// DbState held. Kind as stored, url/username (empty when NULL) and the resolved password.
// An unknown id fails with kNoRowsError.
Result<PlaylistSource> db_get_playlist_source(Database& db, PasswordVault& vault, int64_t id);
// DbState held. url, username and resolved password; an unknown id fails with kNoRowsError.
Result<XtreamCredentials> db_get_xtream_credentials(Database& db, PasswordVault& vault, int64_t id);
// DbState held. Sets name, url, username; a non-empty password goes to the vault (the column
// keeps it only when the vault refuses), an absent or empty one deletes the stored password.
// The vault is touched only when a row was updated: an unknown id changes nothing at all.
Status db_update_playlist(Database& db, PasswordVault& vault, int64_t id, std::string_view name,
                          OptText url, OptText username, OptText password);
// DbState held, inside the caller's transaction. Sets name, url and username, and the password
// column to a non-empty password (else NULL) until db_store_playlist_password moves it; the
// vault is not touched. An unknown id changes nothing.
Status db_update_playlist_row(Database& db, int64_t id, std::string_view name, OptText url,
                              OptText username, OptText password);
// DbState held, after the transaction that wrote the row committed. A non-empty password goes
// to the vault and leaves the column when the vault took it (it stays there when the vault
// refuses); an absent or empty one deletes the vault entry, and with it any entry left under a
// reused id. Fails only when the column cannot be cleared.
Status db_store_playlist_password(Database& db, PasswordVault& vault, int64_t id, OptText password);
// DbState held. created_at and the source as db_get_playlist_source reads them; an unknown id
// fails with kNoRowsError.
Result<PlaylistStamp> db_get_playlist_stamp(Database& db, PasswordVault& vault, int64_t id);
// DbState held, inside the caller's transaction. Deletes the playlist's channels and series and
// inserts the new ones: the channel lists one after another (an import's live channels, then its
// movies, without joining them into one list first), each in its order, then the series.
Status db_write_playlist_contents(Database& db, int64_t id,
                                  std::initializer_list<std::span<const ChannelIn>> channel_lists,
                                  std::span<const SeriesIn> series);
// DbState held. Replaces the playlist's channels and series in one transaction; on failure the
// old rows and their search entries stay and SQLite's message is returned.
Status db_replace_playlist_contents(Database& db, int64_t id,
                                    const std::vector<ChannelIn>& channels,
                                    const std::vector<SeriesIn>& series);
// DbState held. Live, movie and series counts of one playlist (or all when absent), and the
// number of playlists.
Result<ContentCounts> db_content_counts(Database& db, OptInt playlist_id);
// DbState held. The first column of the first row of a COUNT statement; ?1, when the statement
// has it, binds the playlist id or NULL.
Result<int64_t> db_count_where(Database& db, OptInt playlist_id, std::string_view statement);

// Any thread. {"id","name","kind","channel_count","username"} in this order; username null
// when absent.
OrderedJson serialize_playlist_summary(const PlaylistSummary& summary);
// Any thread. The list_playlists reply: a compact JSON array of summaries.
JsonText playlist_summaries_response(const std::vector<PlaylistSummary>& summaries);
// Any thread. {"kind","url","username","password"}, all strings.
OrderedJson serialize_playlist_source(const PlaylistSource& source);
// Any thread. {"live","movie","series","playlists"}.
OrderedJson serialize_content_counts(const ContentCounts& counts);

}  // namespace lumora::store
