// The page commands the dispatcher starts. Each is called on the main thread with the whole
// call and replies through its resolver: synchronous ones before they return, the others from
// their task on the runtime.
#pragma once

#include "app/app_state.hpp"
#include "app/command_call.hpp"

namespace lumora::commands {

using app::AppState;
using app::CommandCall;

// Playlists.
void list_playlists(AppState& app, CommandCall&& call);
void delete_playlist(AppState& app, CommandCall&& call);
void rename_playlist(AppState& app, CommandCall&& call);
void get_playlist_source(AppState& app, CommandCall&& call);
void content_counts(AppState& app, CommandCall&& call);

// Imports: a new playlist from an M3U address or an Xtream account, a playlist's new source,
// and the refresh of its content.
void add_m3u_url(AppState& app, CommandCall&& call);
void add_xtream(AppState& app, CommandCall&& call);
void update_playlist(AppState& app, CommandCall&& call);
void refresh_playlist(AppState& app, CommandCall&& call);

// Catalogue browsing.
void list_categories(AppState& app, CommandCall&& call);
void list_channels(AppState& app, CommandCall&& call);
void list_series(AppState& app, CommandCall&& call);

// Favourites.
void add_favorite(AppState& app, CommandCall&& call);
void remove_favorite(AppState& app, CommandCall&& call);
void favorite_keys(AppState& app, CommandCall&& call);
void list_favorite_channels(AppState& app, CommandCall&& call);
void list_favorite_series(AppState& app, CommandCall&& call);

// History.
void add_history(AppState& app, CommandCall&& call);
void clear_history(AppState& app, CommandCall&& call);
void list_history_channels(AppState& app, CommandCall&& call);
void list_history_series(AppState& app, CommandCall&& call);

// Xtream details of a playlist's provider.
void get_account_info(AppState& app, CommandCall&& call);
void get_movie_info(AppState& app, CommandCall&& call);
void get_series_episodes(AppState& app, CommandCall&& call);
void get_channel_epg(AppState& app, CommandCall&& call);

// Proxy settings.
void get_proxy(AppState& app, CommandCall&& call);
void set_proxy(AppState& app, CommandCall&& call);

// Synchronous: reply before they return.
void cancel_add(AppState& app, CommandCall&& call);
void export_diagnostics(AppState& app, CommandCall&& call);

#ifdef LUMORA_DEV_BUILD
// Development builds only: progress messages on a channel, for the end-to-end tests.
void test_progress(AppState& app, CommandCall&& call);
#endif

}  // namespace lumora::commands
