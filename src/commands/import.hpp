// The pieces the import commands (add_m3u_url, add_xtream, update_playlist, refresh_playlist)
// share: progress messages on the call's channel, the playlist download awaited from a task,
// and the saving jobs, each one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "commands/command_error.hpp"
#include "common/result.hpp"
#include "store/store.hpp"

namespace lumora::commands {

template <class T>
using ImportResult = Result<T, CommandError>;

// ---- Progress ----

inline constexpr std::string_view kStageDownload = "lists.stageDownload";
inline constexpr std::string_view kStageLive = "lists.stageLive";
inline constexpr std::string_view kStageMovies = "lists.stageMovies";
inline constexpr std::string_view kStageSeries = "lists.stageSeries";
inline constexpr std::string_view kStageSave = "lists.stageSave";

struct ImportProgress {
  std::string stage;
  std::optional<double> fraction;  // absent where the stage has no measure
  uint64_t bytes = 0;
};

// Any thread. {"stage":"...","fraction":<number or null>,"bytes":<n>}: compact, a fraction that is
// absent or not finite written as null.
JsonText import_progress_json(const ImportProgress& progress);

// Any thread. Sends progress as one JSON message on the call's channel; an undeliverable message
// is dropped by the transport and the import goes on.
void send_import_progress(const app::CommandCall& call, const std::string& channel,
                          const ImportProgress& progress);

// ---- Cancellation ----

// The error of a cancelled import: "alta cancelada", kind Cancelled.
CommandError cancelled_error();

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

// ---- Fetching ----

// "la lista supera el maximo de 1000000 canales", kind Provider: a list of more entries than an
// import keeps (m3u::kMaxPlaylistEntries).
CommandError too_many_entries_error();

// Called from a task. Downloads the M3U list at url and parses it, both on a thread of its own
// (a 256 MiB list is seconds of work): the entries in list order, or the download's error with
// its message and kind. "lists.stageDownload" goes to route.channel; a cancel stops the transfer
// within about a second, also while it stalls. A list of more than m3u::kMaxPlaylistEntries
// entries is too_many_entries_error().
asio::awaitable<ImportResult<std::vector<store::ChannelIn>>> download_entries(
    app::AppState& app, const app::CommandCall& call, std::string url, ImportRoute route);

// An account as its fetches use it.
struct XtreamAccount {
  std::string server_base;  // normalize_server_url of the base
  std::string username;
  std::string password;
};

// The three sections of an account; movies and series keep their failure for the caller to judge.
struct XtreamContent {
  std::vector<store::ChannelIn> live;
  ImportResult<std::vector<store::ChannelIn>> movies;
  ImportResult<std::vector<store::SeriesIn>> series;
};

// Called from a task. The live, movie and series sections one after another, each stage key
// sent to route.channel before its fetch. A failed live section is the error, and nothing more
// is fetched. With route.cancel, a cancel aborts the live or movie fetch in flight, and a cancel
// found set after the live and after the movie section ends the fetch with cancelled_error();
// the series section is fetched without the cancel.
asio::awaitable<ImportResult<XtreamContent>> fetch_xtream_content(app::AppState& app,
                                                                  const app::CommandCall& call,
                                                                  XtreamAccount account,
                                                                  ImportRoute route);

// What a save writes: the live channels, then the movies, then the series. Movies stay a list
// of their own, so a large catalogue is never copied into one list on its way to the store.
struct CatalogueContent {
  std::vector<store::ChannelIn> live;
  std::vector<store::ChannelIn> movies;
  std::vector<store::SeriesIn> series;

  int64_t channel_count() const { return static_cast<int64_t>(live.size() + movies.size()); }
  bool empty() const { return live.empty() && movies.empty() && series.empty(); }
};

// ---- Saving ----

// The text of a save whose playlist was deleted, or replaced by another under the same id, or
// given another source since its content was fetched.
inline constexpr std::string_view kPlaylistChanged =
    "la lista cambio mientras se importaba; no se guarda nada";

// What update and refresh read of a playlist before they fetch.
struct StoredPlaylist {
  store::PlaylistStamp stamp;
  store::ContentCounts counts;
};

// Blocking pool. The playlist's stamp and its counts under the DbState lock, or the store's
// message (an unknown id: kNoRowsError).
Result<StoredPlaylist> db_job_read_playlist(app::AppState& app, int64_t id);

// Blocking pool. save_new_playlist: inserts the row and its content in one transaction, then
// moves a non-empty password into the vault; the new playlist's summary, or the store's message
// with nothing written.
Result<store::PlaylistSummary> save_new_playlist(app::AppState& app, std::string_view command,
                                                 const store::NewPlaylist& playlist,
                                                 const CatalogueContent& content);

// The row values an update writes.
struct PlaylistEdit {
  int64_t id = 0;
  std::string name;
  std::string url;
  std::optional<std::string> username;
  std::optional<std::string> password;
};

// Blocking pool. In one transaction: checks that the playlist still has stamp (else
// kPlaylistChanged), writes the row and the content; then the vault takes the password (or
// loses the entry). The store's message on failure, with nothing changed.
Status db_job_update_playlist(app::AppState& app, std::string_view command,
                              const PlaylistEdit& edit, const store::PlaylistStamp& stamp,
                              const CatalogueContent& content);

// Blocking pool. In one transaction: checks stamp as above and replaces the content.
Status db_job_refresh_playlist(app::AppState& app, int64_t id, const store::PlaylistStamp& stamp,
                               const CatalogueContent& content);

// Any thread. The reply of a saved playlist: the summary's compact JSON.
JsonText playlist_summary_response(const store::PlaylistSummary& summary);

// ---- Replies ----

// Any thread. Settles call with the code of error's kind (logged for every kind but Cancelled).
void reply_command_error(app::AppState& app, const app::CommandCall& call, CommandError error);

}  // namespace lumora::commands
