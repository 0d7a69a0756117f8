// The run of update_playlist: a playlist's new name, address and credentials with its content
// fetched again from them, on the road its stored kind names; the row, the content and the saved
// addresses that move with them are saved together.
#include <array>
#include <utility>

#include "app/runtime.hpp"
#include "common/utf8.hpp"
#include "import/pipeline.hpp"
#include "xtream/xtream.hpp"

namespace lumora::import {
namespace {

// A text present and not empty, else none.
std::optional<std::string> unless_empty(const std::optional<std::string>& text) {
  if (text && !text->empty()) return text;
  return std::nullopt;
}

// Where the favourites and history of an Xtream account go when it is edited. A new password
// alone keeps the streams: the same account on the same server lists the same items under the
// same ids, so their addresses change in the password segment only. On another server or for
// another user an id may name another item; the entries stay as the user saved them, listed as
// gone from the catalogue until the user removes them, rather than being dropped unasked.
std::vector<store::AddressMove> saved_address_moves(const store::PlaylistSource& before,
                                                    std::string_view base,
                                                    std::string_view username,
                                                    std::string_view password) {
  if (xtream::normalize_server_url(before.url) != base || before.username != username ||
      before.password == password)
    return {};
  std::vector<store::AddressMove> moves;
  for (std::string_view kind : std::array<std::string_view, 3>{"live", "movie", "series"})
    moves.push_back({xtream::stream_prefix(base, kind, username, before.password),
                     xtream::stream_prefix(base, kind, username, password)});
  return moves;
}

}  // namespace

asio::awaitable<ImportResult<JsonText>> update_playlist_run(app::AppState& app,
                                                            const app::CommandCall& call,
                                                            PlaylistEdit form, ImportRoute route) {
  auto reading = app::run_blocking(app.runtime, "db_job_read_playlist",
                                   [&app, id = form.id] { return db_job_read_playlist(app, id); });
  Result<StoredPlaylist> stored = co_await std::move(reading);
  if (!stored) co_return CommandError{stored.error(), CommandErrorKind::Internal};
  const bool xtream_road = stored->stamp.source.kind == "xtream";

  CatalogueContent catalogue;
  std::string stored_url;
  std::vector<store::AddressMove> saved_moves;
  if (!xtream_road) {
    auto downloading = download_entries(app, call, form.url, route);
    auto entries = co_await std::move(downloading);
    if (!entries) co_return std::move(entries).take_error();
    catalogue.live = std::move(entries).value();
    stored_url = std::string(common::trim_unicode(form.url));
  } else {
    XtreamAccount account{{}, form.username.value_or(""), form.password.value_or("")};
    auto fetching =
        fetch_typed_account(app, call, form.url, std::move(account), route, stored->counts);
    auto fetched = co_await std::move(fetching);
    if (!fetched) co_return std::move(fetched).take_error();
    // The row keeps the base these fetches used, not the result of a later probe.
    stored_url = xtream::normalize_server_url(fetched->base);
    catalogue = std::move(fetched->content);
    // The fetches built the new addresses from these credentials as given.
    saved_moves = saved_address_moves(stored->stamp.source, stored_url, form.username.value_or(""),
                                      form.password.value_or(""));
  }
  if (catalogue.empty())
    co_return CommandError{"la fuente no devolvio contenido", CommandErrorKind::Empty};

  send_import_progress(call, *route.channel, ImportProgress{std::string(kStageSave)});
  PlaylistEdit edit{form.id, std::string(common::trim_unicode(form.name)), std::move(stored_url),
                    unless_empty(form.username), unless_empty(form.password)};
  store::PlaylistSummary summary{edit.id, edit.name,
                                 store::playlist_kind_from_text(stored->stamp.source.kind),
                                 catalogue.channel_count(), edit.username};
  auto work = [&app, command = call.command, edit = std::move(edit),
               stamp = std::move(stored->stamp), saved_moves = std::move(saved_moves),
               catalogue = std::move(catalogue)] {
    return db_job_update_playlist(app, command, edit, stamp, saved_moves, catalogue);
  };
  auto saving = app::run_blocking(app.runtime, "db_job_update_playlist", std::move(work));
  Status saved = co_await std::move(saving);
  if (!saved) co_return CommandError{saved.error(), CommandErrorKind::Internal};
  co_return playlist_summary_response(summary);
}

}  // namespace lumora::import
