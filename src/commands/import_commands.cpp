// The import commands: add_m3u_url and add_xtream (a new playlist from an M3U list's address or
// from a provider account), update_playlist (a playlist's new source) and refresh_playlist (its
// content fetched again). Each reads its arguments here; the import itself runs in import/.
#include <utility>

#include "commands/args.hpp"
#include "commands/commands.hpp"
#include "commands/import_frame.hpp"
#include "import/import.hpp"

namespace lumora::commands {
namespace {

Result<ImportRun> read_add_m3u_url(const Args& args) {
  LUMORA_ASSIGN(name, args.text("name"));
  LUMORA_ASSIGN(url, args.text("url"));
  return run_of<import::add_m3u_url_run>(store::NewPlaylist{
      std::move(name), store::PlaylistKind::M3uUrl, std::move(url), std::nullopt, std::nullopt});
}

Result<ImportRun> read_add_xtream(const Args& args) {
  LUMORA_ASSIGN(name, args.text("name"));
  LUMORA_ASSIGN(server, args.text("server"));
  LUMORA_ASSIGN(username, args.text("username"));
  LUMORA_ASSIGN(password, args.text("password"));
  return run_of<import::add_xtream_run>(
      store::NewPlaylist{std::move(name), store::PlaylistKind::Xtream, std::move(server),
                         std::move(username), std::move(password)});
}

Result<ImportRun> read_update_playlist(const Args& args) {
  LUMORA_ASSIGN(id, args.integer("id"));
  LUMORA_ASSIGN(name, args.text("name"));
  LUMORA_ASSIGN(url, args.text("url"));
  LUMORA_ASSIGN(username, args.opt_text("username"));
  LUMORA_ASSIGN(password, args.opt_text("password"));
  return run_of<import::update_playlist_run>(import::PlaylistEdit{
      id, std::move(name), std::move(url), std::move(username), std::move(password)});
}

Result<ImportRun> read_refresh_playlist(const Args& args) {
  LUMORA_ASSIGN(id, args.integer("id"));
  return run_of<import::refresh_playlist_run>(id);
}

}  // namespace

void add_m3u_url(AppState& app, CommandCall&& call) {
  start_import(app, std::move(call), read_add_m3u_url, ImportPage::Reported);
}
void add_xtream(AppState& app, CommandCall&& call) {
  start_import(app, std::move(call), read_add_xtream, ImportPage::Reported);
}
void update_playlist(AppState& app, CommandCall&& call) {
  start_import(app, std::move(call), read_update_playlist, ImportPage::Reported);
}
// A refresh runs in the background: no progress channel, no cancel of its own.
void refresh_playlist(AppState& app, CommandCall&& call) {
  start_import(app, std::move(call), read_refresh_playlist, ImportPage::Background);
}

}  // namespace lumora::commands
