// What the files of the import pipeline share: progress on the call's channel, the cancel's
// error, the playlist download and the account fetch awaited from a task, the rule for a section
// that failed, and the saving jobs, each one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "app/app_state.hpp"
#include "app/command_call.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "import/import.hpp"
#include "store/store.hpp"

namespace lumora::import {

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

// ---- Fetching ----

// Called from a task. Downloads the M3U list at url and parses it, both on a thread of its own
// (a 256 MiB list is seconds of work): the entries in list order, or the download's error with
// its message and kind. "lists.stageDownload" goes to route.channel; a cancel stops the transfer
// within about a second, also while it stalls. A list of more than kMaxListEntries entries is
// too_many_entries_error().
asio::awaitable<ImportResult<std::vector<store::ChannelIn>>> download_entries(
    app::AppState& app, const app::CommandCall& call, std::string url, ImportRoute route);

// Called from a task. The base of the server the user gave, probed as resolve_server_base does
// (the route's cancel stops the probe). A server reached over plain HTTP because HTTPS gave no
// answer is told on stderr and in the log: "[<command>] <server> no responde por HTTPS: se
// conecta por HTTP (credenciales en claro)".
asio::awaitable<ImportResult<std::string>> probe_server(app::AppState& app,
                                                        const app::CommandCall& call,
                                                        std::string server,
                                                        const ImportRoute& route);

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
// is fetched; so is any section of more than kMaxListEntries entries (over_limit), which
// no section rule passes over. With route.cancel, a cancel aborts the live or movie fetch in
// flight, and a cancel found set after the live and after the movie section ends the fetch with
// cancelled_error(); the series section is fetched without the cancel.
asio::awaitable<ImportResult<XtreamContent>> fetch_xtream_content(app::AppState& app,
                                                                  const app::CommandCall& call,
                                                                  XtreamAccount account,
                                                                  ImportRoute route);

// The one rule for a movie or series section the source could not deliver: with none of it
// stored the import goes on without it (a log line says why), else the import ends with
// failed_section_error, so what the store holds is never replaced by nothing.
ImportResult<std::vector<store::ChannelIn>> judge_section(
    app::AppState& app, const app::CommandCall& call,
    ImportResult<std::vector<store::ChannelIn>> fetched, int64_t stored, std::string_view section);
ImportResult<std::vector<store::SeriesIn>> judge_section(
    app::AppState& app, const app::CommandCall& call,
    ImportResult<std::vector<store::SeriesIn>> fetched, int64_t stored, std::string_view section);

// "no se pudo actualizar <section>; se conserva el contenido anterior: <message>", of error's
// kind.
CommandError failed_section_error(std::string_view section, CommandError error);

// What a save writes: the live channels, then the movies, then the series. Movies stay a list
// of their own, so a large catalogue is never copied into one list on its way to the store.
struct CatalogueContent {
  std::vector<store::ChannelIn> live;
  std::vector<store::ChannelIn> movies;
  std::vector<store::SeriesIn> series;

  int64_t channel_count() const { return static_cast<int64_t>(live.size() + movies.size()); }
  bool empty() const { return live.empty() && movies.empty() && series.empty(); }
};

// An account as the user typed it, fetched: the base its probe found, and its content.
struct TypedAccountContent {
  std::string base;  // as resolve_server_base gave it
  CatalogueContent content;
};

// Called from a task. The account at server (probe_server), then its three sections
// (fetch_xtream_content), movies and series judged against what stored counts of them.
asio::awaitable<ImportResult<TypedAccountContent>> fetch_typed_account(
    app::AppState& app, const app::CommandCall& call, std::string server, XtreamAccount account,
    ImportRoute route, store::ContentCounts stored);

// ---- The store jobs ----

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

// Blocking pool. In one transaction: checks that the playlist still has stamp (else
// kPlaylistChanged), writes the row, moves its saved addresses by saved_moves and writes the
// content; then the vault takes the password (or loses the entry). The store's message on
// failure, with nothing changed.
Status db_job_update_playlist(app::AppState& app, std::string_view command,
                              const PlaylistEdit& edit, const store::PlaylistStamp& stamp,
                              std::span<const store::AddressMove> saved_moves,
                              const CatalogueContent& content);

// Blocking pool. In one transaction: checks stamp as above and replaces the content.
Status db_job_refresh_playlist(app::AppState& app, int64_t id, const store::PlaylistStamp& stamp,
                               const CatalogueContent& content);

// Any thread. The reply of a saved playlist: the summary's compact JSON.
JsonText playlist_summary_response(const store::PlaylistSummary& summary);

}  // namespace lumora::import
