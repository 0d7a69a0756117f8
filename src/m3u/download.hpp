// Fetching an M3U playlist over HTTP(S) into memory for the parser: a client of its own per
// call, a hard size limit, progress every 256 KiB and a cancel asked while the transfer runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "net/command_error.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::m3u {

inline constexpr uint64_t kMaxPlaylistBytes = 268'435'456;  // 256 MiB; exactly this is accepted
inline constexpr uint64_t kDownloadProgressStepBytes = 262'144;  // 256 KiB
inline constexpr long kDownloadTotalTimeoutMs = 120'000;         // whole exchange, body included

// One report of the download stage.
struct DownloadProgress {
  // Share of the announced length received, 0 to 1, counted as sent on the wire (so a
  // compressed body never passes 1); none when no length was announced.
  std::optional<double> fraction;
  uint64_t bytes = 0;  // body bytes received so far, as decoded
};

struct DownloadHooks {
  // Called on the downloading thread: once with bytes 0 when the status was accepted, then
  // each time the body has grown by 262,144 bytes or more since the last report; never at the
  // end of the body. Empty: no reports.
  std::function<void(const DownloadProgress&)> progress;
  // Asked for every body chunk and, while the request waits for its reply or for data, about
  // once a second; true ends the download with "alta cancelada". Empty: never cancelled.
  std::function<bool()> cancelled;
};

// Any thread; blocks until the body has arrived or the download fails (120 s at most), so run
// it off the task threads. The body of the http(s) url through a new client with the proxy in
// use, its content coding undone and its bytes as they came (a byte-order mark kept; invalid
// UTF-8 is left to parse_m3u, which repairs only what its entries keep, so a list of invalid
// bytes is never held twice), or the failure with its message (never holding the URL) and
// kind.
Result<std::string, net::CommandError> download_m3u(std::string_view url,
                                                    const proxy::ProxyState& proxy,
                                                    const DownloadHooks& hooks = {});

}  // namespace lumora::m3u
