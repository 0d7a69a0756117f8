// The page commands the dispatcher starts. Each is called on the main thread with the whole
// call and replies through its resolver: synchronous ones before they return, the others from
// their task on the runtime. A store command is its argument reader alone: the command table
// runs it as store_command<read_...> (store_frame.hpp).
#pragma once

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "commands/args.hpp"
#include "commands/store_frame.hpp"
#include "common/result.hpp"

namespace lumora::commands {

using app::AppState;
using app::CommandCall;

// Playlists.
Result<StoreJob> read_list_playlists(const Args& args, AppState& app);
Result<StoreJob> read_delete_playlist(const Args& args, AppState& app);
Result<StoreJob> read_rename_playlist(const Args& args, AppState& app);
Result<StoreJob> read_get_playlist_source(const Args& args, AppState& app);
Result<StoreJob> read_content_counts(const Args& args, AppState& app);

// Imports: a new playlist from an M3U address or an Xtream account, a playlist's new source,
// and the refresh of its content.
void add_m3u_url(AppState& app, CommandCall&& call);
void add_xtream(AppState& app, CommandCall&& call);
void update_playlist(AppState& app, CommandCall&& call);
void refresh_playlist(AppState& app, CommandCall&& call);

// Catalogue browsing.
Result<StoreJob> read_list_categories(const Args& args, AppState& app);
Result<StoreJob> read_list_channels(const Args& args, AppState& app);
Result<StoreJob> read_list_series(const Args& args, AppState& app);

// Favourites and history.
Result<StoreJob> read_add_favorite(const Args& args, AppState& app);
Result<StoreJob> read_remove_favorite(const Args& args, AppState& app);
Result<StoreJob> read_favorite_keys(const Args& args, AppState& app);
Result<StoreJob> read_add_history(const Args& args, AppState& app);
Result<StoreJob> read_clear_history(const Args& args, AppState& app);
// The saved lists, all through one reader (saved_list_commands.cpp).
Result<StoreJob> read_list_favorite_channels(const Args& args, AppState& app);
Result<StoreJob> read_list_favorite_series(const Args& args, AppState& app);
Result<StoreJob> read_list_history_channels(const Args& args, AppState& app);
Result<StoreJob> read_list_history_series(const Args& args, AppState& app);

// Xtream details of a playlist's provider.
void get_account_info(AppState& app, CommandCall&& call);
void get_movie_info(AppState& app, CommandCall&& call);
void get_series_episodes(AppState& app, CommandCall&& call);
void get_channel_epg(AppState& app, CommandCall&& call);

// Proxy settings.
Result<StoreJob> read_get_proxy(const Args& args, AppState& app);
Result<StoreJob> read_set_proxy(const Args& args, AppState& app);

// The player and the video window. Synchronous: reply before they return. Those that reach
// nothing but playback's state take it alone, through playback_command.
void play_url(AppState& app, CommandCall&& call);
void stop(app::PlaybackState& state, CommandCall&& call);
void player_status(app::PlaybackState& state, CommandCall&& call);
void player_set_pause(app::PlaybackState& state, CommandCall&& call);
void player_set_mute(app::PlaybackState& state, CommandCall&& call);
void player_seek(app::PlaybackState& state, CommandCall&& call);
void player_set_volume(app::PlaybackState& state, CommandCall&& call);
void player_set_audio(app::PlaybackState& state, CommandCall&& call);
void player_set_sub(app::PlaybackState& state, CommandCall&& call);
void set_video_rect(app::PlaybackState& state, CommandCall&& call);
void set_video_opacity(app::PlaybackState& state, CommandCall&& call);
void set_pip(app::PlaybackState& state, CommandCall&& call);

// The handler of a command that takes playback's state alone, so that a command-table row names
// it: playback_command<stop>.
using PlaybackHandler = void (*)(app::PlaybackState& state, CommandCall&& call);
template <PlaybackHandler handler>
void playback_command(AppState& app, CommandCall&& call) {
  handler(app.playback, std::move(call));
}

// Synchronous: reply before they return.
void cancel_add(AppState& app, CommandCall&& call);
void export_diagnostics(AppState& app, CommandCall&& call);

#ifdef LUMORA_DEV_BUILD
// Development builds only: progress messages on a channel, for the end-to-end tests.
void test_progress(AppState& app, CommandCall&& call);
#endif

}  // namespace lumora::commands
