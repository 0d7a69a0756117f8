// The Xtream client: the server base of an account, the live, movie and series catalogue
// fetchers the imports call, and the account, movie, series and programme-guide requests of the
// detail commands with their replies. Every provider request runs on a thread of its own; the
// calls are awaited from tasks on the runtime.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "diag/log.hpp"
#include "net/command_error.hpp"
#include "net/http_client.hpp"
#include "proxy/proxy_state.hpp"
#include "store/records.hpp"
#include "xtream/request.hpp"

namespace lumora::xtream {

// The clients of one import: api for small calls (categories: 60 s in all), lists for the item
// lists (no total time, a stall limit), the import's cancel, which every request of the fetch
// asks while it runs: once it says so the fetch fails at once with "alta cancelada", kind
// Cancelled (empty: never cancelled), and the import's bound on each list.
struct ProviderClients {
  ClientPtr api;
  ClientPtr lists;
  CancelHook cancelled;
  ListBound bound;
};

// Any thread. Clients with the settings above, the proxy in use and bound: api is the shared
// client.
ProviderClients provider_clients(const proxy::ProxyState& proxy, ListBound bound);

// ---- Server base ----

struct ServerBase {
  std::string base;         // scheme, host, optional port and path; no trailing "/"
  bool plain_http = false;  // chosen because HTTPS did not answer
};

inline constexpr long kProbeTimeoutMs = 4'000;

// Any thread, never blocks. The base of a server text without a probe: trimmed, trailing "/"
// removed, "http://" in front unless it names http or https (in any letter case; the scheme is
// written in lower case).
std::string normalize_server_url(std::string_view server);

// Called from a task. As normalize_server_url, but a server without a scheme is probed with a
// HEAD of "https://<server>/player_api.php": any answer, or a certificate that fails
// verification, keeps "https://" (no silent downgrade); no answer at all (refused, time-out,
// nothing speaking TLS) takes "http://" with plain_http set. A probe that cancelled ends
// fails with "alta cancelada", kind Cancelled.
asio::awaitable<XtreamResult<ServerBase>> resolve_server_base(const proxy::ProxyState& proxy,
                                                              std::string server,
                                                              CancelHook cancelled = {});

// "{base}/player_api.php".
std::string api_address(std::string_view server_base);

// Any thread. "{base}/{kind}/{username}/{password}/", each credential a path segment (every byte
// but letters, digits and "-._~" as %XX): what the account's stream addresses of kind ("live",
// "movie", "series") begin with.
std::string stream_prefix(std::string_view server_base, std::string_view kind,
                          std::string_view username, std::string_view password);

// ---- Catalogue fetchers (the imports) ----

// Called from a task. The live channels of an account in the provider's order; an item that
// breaks the record rules is skipped and counted in one log line.
asio::awaitable<XtreamResult<std::vector<store::ChannelIn>>> fetch_xtream_live(
    ProviderClients clients, std::string api_address, std::string server_base, std::string username,
    std::string password, diag::Logger& log = diag::process_log());
// Called from a task. The movies, as fetch_xtream_live.
asio::awaitable<XtreamResult<std::vector<store::ChannelIn>>> fetch_xtream_vod(
    ProviderClients clients, std::string api_address, std::string server_base, std::string username,
    std::string password, diag::Logger& log = diag::process_log());
// Called from a task. The series, as fetch_xtream_live.
asio::awaitable<XtreamResult<std::vector<store::SeriesIn>>> fetch_xtream_series(
    ProviderClients clients, std::string api_address, std::string username, std::string password,
    diag::Logger& log = diag::process_log());

// ---- Detail requests ----

struct AccountInfo {
  std::string status;
  std::optional<int64_t> exp_date;
  bool is_trial = false;
};

struct MovieInfo {
  std::string plot, cast, director, genre, release_date, duration, rating, backdrop;
};

struct EpisodeEntry {
  std::string id;
  std::string title;
  int64_t episode_num = 0;
  std::string url;
  std::optional<std::string> image;
  std::string plot;
  std::string duration;
};

struct SeasonEntry {
  int64_t season = 0;
  std::vector<EpisodeEntry> episodes;
};

struct SeriesEpisodes {
  MovieInfo info;
  std::vector<SeasonEntry> seasons;
};

struct EpgEntry {
  std::string title;
  std::string description;
  int64_t start = 0;
  int64_t end = 0;
  bool now = false;
};

// Any thread. Compact JSON of each reply, keys in the page's order.
JsonText serialize_account_info(const AccountInfo& info);
JsonText serialize_movie_info(const MovieInfo& info);
JsonText serialize_series_episodes(const SeriesEpisodes& series);
JsonText serialize_epg(const std::vector<EpgEntry>& entries);

// Any thread. The stream id of a stream URL: its last path segment before the first ".", the
// query cut off; none when that is empty.
std::optional<std::string> stream_id_from_url(std::string_view url);

// Any thread. text decoded as canonical base64 when the bytes are valid UTF-8; else text as sent.
std::string decode_base64_text(std::string_view text);

// Called from a task. One request without an action; no retry.
asio::awaitable<XtreamResult<AccountInfo>> fetch_account_info(ClientPtr client,
                                                              std::string server_base,
                                                              std::string username,
                                                              std::string password);
// Called from a task. "get_vod_info" for vod_id, with the road's retries.
asio::awaitable<XtreamResult<MovieInfo>> fetch_movie_info(ClientPtr client, std::string server_base,
                                                          std::string username,
                                                          std::string password,
                                                          std::string stream_id);
// Called from a task. "get_series_info" for series_id, one request; episodes with their URLs.
asio::awaitable<XtreamResult<SeriesEpisodes>> fetch_series_episodes(ClientPtr client,
                                                                    std::string server_base,
                                                                    std::string username,
                                                                    std::string password,
                                                                    int64_t series_id);
// Called from a task. "get_short_epg" for stream_id with limit 8, with the road's retries.
asio::awaitable<XtreamResult<std::vector<EpgEntry>>> fetch_short_epg(ClientPtr client,
                                                                     std::string server_base,
                                                                     std::string username,
                                                                     std::string password,
                                                                     std::string stream_id);

}  // namespace lumora::xtream
