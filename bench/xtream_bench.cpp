// Fetching 300,000 live streams (about 92 MB of JSON, with their categories) from the fake
// provider over loopback: total time, peak RSS against the body, and the reading alone beside
// simdjson's on-demand parser on the same body (when libsimdjson is there).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <unordered_map>

#include <asio.hpp>

#include "import/import.hpp"
#include "net/http_api_client.hpp"
#include "support/fake_provider.hpp"
#include "xtream/catalogue_readers.hpp"
#include "xtream/query.hpp"
#include "xtream/xtream.hpp"

#ifdef LUMORA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;
using Categories = std::unordered_map<std::string, std::string>;

// Also the expected count: the fetch, the reader and the simdjson run are each checked against it,
// so a short result cannot pass as a fast one.
constexpr int kLiveStreams = 300'000;
constexpr double kStoreRowsPerS = 30'000;  // the store's trigram index: the import's floor

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The highest resident size since the process started. It never falls, so it has to be read before
// any later step that needs more memory.
double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // 100,000 KiB gives 102.4 MB, in the same decimal megabytes as the body size it is divided by.
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;  // KiB to MB
}

void fail(const std::string& what) {
  std::fprintf(stderr, "xtream_bench: %s\n", what.c_str());
  std::exit(1);
}

// GET of url: the body in memory, or (count_only) only its length.
std::pair<std::string, uint64_t> get_body(const std::string& url, bool count_only) {
  proxy::ProxyState none;
  net::HttpClient client(net::api_list_client_settings(none));
  uint64_t bytes = 0;
  std::string body;
  net::HttpRequest request;
  request.url = url;
  request.on_body = [&](std::string_view piece) {
    bytes += piece.size();
    // With count_only the pieces are counted and dropped, so the warm-up does not put the whole
    // body into the peak that is measured later.
    if (!count_only) body.append(piece);
    return true;
  };
  auto response = client.get(request);
  if (!response) fail(net::error_text(response.error(), url));
  return {std::move(body), bytes};
}

#ifdef LUMORA_HAVE_SIMDJSON
// The same entries as the client makes, read with simdjson's on-demand API.
size_t simdjson_entries(const std::string& body, const Categories& categories,
                        const std::string& prefix) {
  simdjson::ondemand::parser parser;
  // simdjson needs spare bytes after the text, so the body is copied into a padded buffer. The
  // document reads from that buffer and from the parser, so both must outlive it.
  simdjson::padded_string padded(body);
  simdjson::ondemand::document doc = parser.iterate(padded);
  std::vector<store::ChannelIn> entries;
  for (auto element : doc.get_array()) {
    simdjson::ondemand::object object = element.get_object();
    store::ChannelIn entry;
    int64_t id = 0;
    std::optional<std::string> category;
    // The on-demand API reads forward through the text, so each field is handled as it passes. The
    // address and the group are put together after the loop, since the fields may come in any
    // order.
    for (auto field : object) {
      std::string_view key = field.unescaped_key();
      simdjson::ondemand::value value = field.value();
      auto text = [&]() -> std::optional<std::string> {
        // A JSON null leaves the field absent instead of making it an empty string.
        if (value.is_null()) return std::nullopt;
        return std::string(std::string_view(value.get_string()));
      };
      if (key == "name") {
        entry.name = std::string(std::string_view(value.get_string()));
      } else if (key == "stream_id") {
        // The id is accepted both as a string, "123", and as a number, 123.
        if (value.type() == simdjson::ondemand::json_type::string)
          id = std::stoll(std::string(std::string_view(value.get_string())));
        else
          id = value.get_int64();
      } else if (key == "stream_icon") {
        entry.logo = text();
      } else if (key == "category_id") {
        category = text();
      } else if (key == "epg_channel_id") {
        entry.tvg_id = text();
      }
    }
    entry.url = prefix + std::to_string(id) + ".ts";
    if (category) {
      auto found = categories.find(*category);
      // A category missing from the map leaves the entry without a group title.
      if (found != categories.end()) entry.group_title = found->second;
    }
    entry.content_type = "live";
    entries.push_back(std::move(entry));
  }
  return entries.size();
}
#endif

}  // namespace

int main() {
  testnet::FakeProvider fake({.live = kLiveStreams});
  if (!fake.ready()) fail("the fake provider did not start");
  const std::string api = fake.api_url();
  const std::string list_url = xtream::append_query(
      api, xtream::request_pairs(fake.user(), fake.password(), "get_live_streams", {}));
  // The provider generates the list on the first request; warm it up without keeping it.
  const uint64_t body_bytes = get_body(list_url, true).second;

  asio::io_context io;
  // Keeps run() from returning while there is nothing to do, which could otherwise happen before
  // the coroutine is spawned.
  auto work = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  proxy::ProxyState none;
  auto start = Clock::now();
  std::promise<xtream::XtreamResult<std::vector<store::ChannelIn>>> done;
  // The coroutine uses main's locals by reference. They stay alive because main blocks on the
  // future until the result is set.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto clients = xtream::provider_clients(
            none, {import::kMaxListEntries, import::too_many_entries_error()});
        auto fetch =
            xtream::fetch_xtream_live(clients, api, fake.server(), fake.user(), fake.password());
        done.set_value(co_await std::move(fetch));
      },
      asio::detached);
  auto channels = done.get_future().get();
  const double total_s = seconds_since(start);
  // Read before the body is held in memory and parsed again below, so those steps do not count
  // towards the fetch's peak.
  const double rss_mb = peak_rss_mb();
  // Without the guard run() can return once its work is done; with it still held, the join would
  // wait forever.
  work.reset();
  runner.join();
  if (!channels) fail(channels.error().message);
  if (channels->size() != static_cast<size_t>(kLiveStreams)) fail("wrong number of channels");
  channels->clear();
  // clear() alone would keep the capacity, so this asks for the memory back before the body is
  // loaded and read.
  channels->shrink_to_fit();

  // The reading alone, on the same body in memory.
  Categories categories;
  // The list and the categories are fetched before the clock restarts, so parse_s covers only the
  // reading from memory.
  Json category_list = Json::parse(
      get_body(xtream::append_query(api, xtream::request_pairs(fake.user(), fake.password(),
                                                               "get_live_categories", {})),
               false)
          .first);
  for (const Json& category : category_list)
    categories[category["category_id"].get<std::string>()] =
        category["category_name"].get<std::string>();
  std::string body = get_body(list_url, false).first;
  start = Clock::now();
  auto read =
      xtream::read_live_streams(body, categories, fake.server(), fake.user(), fake.password());
  const double parse_s = seconds_since(start);
  if (!read || read->entries.size() != static_cast<size_t>(kLiveStreams))
    fail("the body did not read");

  const double body_mb = static_cast<double>(body_bytes) / 1e6;
  std::printf("bench xtream.live300k.body %.1f MB\n", body_mb);
  std::printf("bench xtream.live300k.total %.3f s\n", total_s);
  // A peak of 184 MB for a body of 92 MB would print a ratio of 2.
  std::printf("bench xtream.live300k.peak_rss %.1f MB ratio %.2f vs body\n", rss_mb,
              rss_mb / body_mb);
  // 300,000 rows at 30,000 per second make 10 s, so a reading of 0.5 s prints 0.05, the share of
  // the storing time that parsing would add.
  const double store_s = kLiveStreams / kStoreRowsPerS;
  std::printf("bench xtream.live300k.parse_vs_store %.3f ratio %.3f vs store-30k-rows-per-s\n",
              parse_s / store_s, parse_s / store_s);
#ifdef LUMORA_HAVE_SIMDJSON
  // Built once, outside the timed part; simdjson_entries appends only the id and the extension for
  // each stream.
  const std::string prefix = fake.server() + "/live/" + xtream::encode_path_segment(fake.user()) +
                             "/" + xtream::encode_path_segment(fake.password()) + "/";
  start = Clock::now();
  size_t simd_count = simdjson_entries(body, categories, prefix);
  const double simd_s = seconds_since(start);
  if (simd_count != static_cast<size_t>(kLiveStreams)) fail("simdjson read a different count");
  std::printf("bench xtream.live300k.parse %.3f s ratio %.2f vs simdjson-ondemand\n", parse_s,
              parse_s / simd_s);
  std::printf("bench xtream.live300k.simdjson %.3f s\n", simd_s);
#else
  // Without simdjson there is nothing to compare with, so the time is printed without a ratio.
  std::printf("bench xtream.live300k.parse %.3f s\n", parse_s);
#endif
  return 0;
}
