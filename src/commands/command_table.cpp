// The table of page commands. A new command is one line here: its name, how it runs and its
// handler (a store command names its argument reader, declared in commands.hpp).
#include "commands/commands.hpp"
#include "commands/dispatcher.hpp"

namespace lumora::commands {
namespace {

namespace c = lumora::commands;
using H = Handling;

constexpr CommandEntry kCommands[] = {
    // Synchronous functions, on the main thread.
    {"cancel_add", H::Function, c::cancel_add},
    {"export_diagnostics", H::Function, c::export_diagnostics},
    // The player and the video window: bodies inline, three as functions of their own.
    {"play_url", H::Inline, c::play_url},
    {"stop", H::Inline, playback_command<c::stop>},
    {"set_video_rect", H::Inline, playback_command<c::set_video_rect>},
    {"set_video_opacity", H::Inline, playback_command<c::set_video_opacity>},
    {"set_pip", H::Inline, playback_command<c::set_pip>},
    {"player_status", H::Inline, playback_command<c::player_status>},
    {"player_set_pause", H::Inline, playback_command<c::player_set_pause>},
    {"player_set_mute", H::Inline, playback_command<c::player_set_mute>},
    {"player_seek", H::Inline, playback_command<c::player_seek>},
    {"player_set_volume", H::Function, playback_command<c::player_set_volume>},
    {"player_set_audio", H::Function, playback_command<c::player_set_audio>},
    {"player_set_sub", H::Function, playback_command<c::player_set_sub>},
    // Store commands.
    {"list_playlists", H::Task, store_command<c::read_list_playlists>},
    {"delete_playlist", H::Task, store_command<c::read_delete_playlist>},
    {"rename_playlist", H::Task, store_command<c::read_rename_playlist>},
    {"get_playlist_source", H::Task, store_command<c::read_get_playlist_source>},
    {"content_counts", H::Task, store_command<c::read_content_counts>},
    {"list_categories", H::Task, store_command<c::read_list_categories>},
    {"list_channels", H::Task, store_command<c::read_list_channels>},
    {"list_series", H::Task, store_command<c::read_list_series>},
    {"add_favorite", H::Task, store_command<c::read_add_favorite>},
    {"remove_favorite", H::Task, store_command<c::read_remove_favorite>},
    {"favorite_keys", H::Task, store_command<c::read_favorite_keys>},
    {"list_favorite_channels", H::Task, store_command<c::read_list_favorite_channels>},
    {"list_favorite_series", H::Task, store_command<c::read_list_favorite_series>},
    {"add_history", H::Task, store_command<c::read_add_history>},
    {"clear_history", H::Task, store_command<c::read_clear_history>},
    {"list_history_channels", H::Task, store_command<c::read_list_history_channels>},
    {"list_history_series", H::Task, store_command<c::read_list_history_series>},
    // Imports.
    {"add_m3u_url", H::Task, c::add_m3u_url},
    {"add_xtream", H::Task, c::add_xtream},
    {"update_playlist", H::Task, c::update_playlist},
    {"refresh_playlist", H::Task, c::refresh_playlist},
    // Xtream details.
    {"get_account_info", H::Task, c::get_account_info},
    {"get_movie_info", H::Task, c::get_movie_info},
    {"get_series_episodes", H::Task, c::get_series_episodes},
    {"get_channel_epg", H::Task, c::get_channel_epg},
    // Proxy settings.
    {"get_proxy", H::Task, store_command<c::read_get_proxy>},
    {"set_proxy", H::Task, store_command<c::read_set_proxy>},
#ifdef LUMORA_DEV_BUILD
    // Development builds only: the end-to-end tests' progress channel.
    {"test_progress", H::Task, c::test_progress},
#endif
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

}  // namespace lumora::commands
