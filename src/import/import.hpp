// The import pipeline behind the import commands (add_m3u_url, add_xtream, update_playlist,
// refresh_playlist): each command's run from its arguments to its reply, the bound on a list's
// entries and the import's cancel. The commands read the arguments and settle the call
// (commands/import_frame.hpp); what the runs share among themselves is in import/pipeline.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "net/command_error.hpp"
#include "store/store.hpp"

namespace lumora::import {

using net::CommandError;
using net::CommandErrorKind;

template <class T>
using ImportResult = Result<T, CommandError>;

// ---- The entry bound ----

// The most entries one list of an import keeps: an M3U list, or one section of an account (its
// live channels, its movies, its series). Each costs a few hundred bytes on its way to the
// store, so a million is well under a gigabyte, while the largest lists providers hand out hold
// a few hundred thousand; a compressed list of tiny records would let tens of millions through
// (a gzip of "#EXTINF:,\nh\n" over and over is 12 bytes an entry once decoded: the size limit
// alone would let 22 million through).
inline constexpr size_t kMaxListEntries = 1'000'000;

// "la lista supera el maximo de 1000000 canales", kind Provider, over_limit: it ends the import
// whatever its section, so nothing is saved.
inline CommandError too_many_entries_error() {
  static_assert(kMaxListEntries == 1'000'000, "the message names the bound");
  return CommandError{"la lista supera el maximo de 1000000 canales", CommandErrorKind::Provider,
                      true};
}

// ---- Cancellation ----

// The argument under which an add or edit carries the id its cancel_add names.
inline constexpr std::string_view kImportIdArg = "importId";

// Main thread, when an add or edit is dispatched: the import's own cancel, under the text the
// page sent as "importId" (anything else: no id; the task's argument reader refuses a wrong
// type). Taken before the task starts, so a cancel_add that follows the call reaches it.
app::ImportCancels::Ticket take_import_cancel(app::AppState& app, const app::CommandCall& call);

// Where an import's fetches report and what stops them.
struct ImportRoute {
  std::optional<std::string> channel;  // the call's progress channel; none: no messages
  app::ImportCancels::Flag cancel;     // the import's cancel; null: never cancelled (refresh)
  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// ---- The runs ----
// Each is called from the command's task, which outlives it, once the arguments are read: the
// reply's JSON, or the error whose kind's code answers the call.

// add_m3u_url: the list at playlist.url downloaded and parsed, then saved with a new row (the
// url as the user gave it, also when the download is redirected); its summary.
asio::awaitable<ImportResult<JsonText>> add_m3u_url_run(app::AppState& app,
                                                        const app::CommandCall& call,
                                                        store::NewPlaylist playlist,
                                                        ImportRoute route);

// add_xtream: the server at playlist.url probed, the account's three sections fetched (one that
// fails is left out: a new playlist holds nothing yet), then saved with the base the probe found;
// its summary.
asio::awaitable<ImportResult<JsonText>> add_xtream_run(app::AppState& app,
                                                       const app::CommandCall& call,
                                                       store::NewPlaylist playlist,
                                                       ImportRoute route);

// The arguments of an edit, and the row values it writes.
struct PlaylistEdit {
  int64_t id = 0;
  std::string name;
  std::string url;
  std::optional<std::string> username;
  std::optional<std::string> password;
};

// update_playlist: form holds the arguments as the page gave them. The content fetched again on
// the road the stored kind names, then the row (trimmed) and the content saved together, unless
// the playlist changed meanwhile; its summary.
asio::awaitable<ImportResult<JsonText>> update_playlist_run(app::AppState& app,
                                                            const app::CommandCall& call,
                                                            PlaylistEdit form, ImportRoute route);

// refresh_playlist: the content of playlist id fetched again from its stored source and
// replaced; a section that fails or comes back empty while the store holds some of it ends the
// refresh, so the playlist keeps everything it had. null.
asio::awaitable<ImportResult<JsonText>> refresh_playlist_run(app::AppState& app,
                                                             const app::CommandCall& call,
                                                             int64_t id, ImportRoute route);

}  // namespace lumora::import
