// The table of page commands. A new command is one line here: its name, how it runs and its
// handler (declared in its subsystem's commands header).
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
    // Store commands.
    {"list_playlists", H::Task, c::list_playlists},
    {"delete_playlist", H::Task, c::delete_playlist},
    {"rename_playlist", H::Task, c::rename_playlist},
    {"get_playlist_source", H::Task, c::get_playlist_source},
    {"content_counts", H::Task, c::content_counts},
    {"list_categories", H::Task, c::list_categories},
    {"list_channels", H::Task, c::list_channels},
    {"list_series", H::Task, c::list_series},
    {"add_favorite", H::Task, c::add_favorite},
    {"remove_favorite", H::Task, c::remove_favorite},
    {"favorite_keys", H::Task, c::favorite_keys},
    {"list_favorite_channels", H::Task, c::list_favorite_channels},
    {"list_favorite_series", H::Task, c::list_favorite_series},
    {"add_history", H::Task, c::add_history},
    {"clear_history", H::Task, c::clear_history},
    {"list_history_channels", H::Task, c::list_history_channels},
    {"list_history_series", H::Task, c::list_history_series},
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
    {"get_proxy", H::Task, c::get_proxy},
    {"set_proxy", H::Task, c::set_proxy},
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
