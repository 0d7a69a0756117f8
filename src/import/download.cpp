// The playlist download of the imports: download_m3u and parse_m3u on a thread of their own,
// progress to the call's channel, the cancel flag asked while the transfer runs.
#include <atomic>
#include <utility>

#include "app/own_thread.hpp"
#include "import/pipeline.hpp"
#include "m3u/download.hpp"
#include "m3u/parser.hpp"

namespace lumora::import {

asio::awaitable<ImportResult<std::vector<store::ChannelIn>>> download_entries(
    app::AppState& app, const app::CommandCall& call, std::string url, ImportRoute route) {
  using Outcome = ImportResult<std::vector<store::ChannelIn>>;
  auto work = [url = std::move(url), channel = std::move(route.channel),
               cancel = std::move(route.cancel), send = call.send_channel,
               proxy = &app.proxy](app::Delivery<Outcome>& delivery) -> Outcome {
    m3u::DownloadHooks hooks;
    // The waiting task first: once it is gone (the runtime shut down), nothing of the command
    // may be reached.
    hooks.cancelled = [&] {
      return delivery.abandoned() || (cancel && cancel->load(std::memory_order_relaxed));
    };
    if (channel && send) {
      hooks.progress = [&](const m3u::DownloadProgress& progress) {
        if (delivery.abandoned()) return;
        send(*channel, import_progress_json(ImportProgress{std::string(kStageDownload),
                                                           progress.fraction, progress.bytes}));
      };
    }
    auto text = m3u::download_m3u(url, *proxy, hooks);
    if (!text) return std::move(text).take_error();
    // The text goes as soon as its entries are made.
    std::string body = std::move(text).value();
    auto entries = m3u::parse_m3u_at_most(body, kMaxListEntries);
    if (!entries) return too_many_entries_error();
    return std::move(*entries);
  };
  auto waiting = app::run_on_own_thread<Outcome>(std::move(work));
  co_return co_await std::move(waiting);
}

}  // namespace lumora::import
