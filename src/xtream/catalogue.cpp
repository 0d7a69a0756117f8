// The live, movie and series fetchers: the section's category list, then its item list read
// while it arrives, each item turned into a store entry with its group and stream URL.
#include <array>
#include <charconv>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "xtream/catalogue_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"
#include "xtream/xtream.hpp"

namespace lumora::xtream {
namespace {

using CategoryMap = std::unordered_map<std::string, std::string>;
using store::ChannelIn;
using store::SeriesIn;

// Fetches a section in two steps: its categories become a map from id to name, then each item of
// its list is converted into a store entry that takes its group from that map. The categories must
// come first, and their failure ends the fetch before the items are requested. An unreadable
// element is counted and left out rather than failing the list, and the count is logged once a
// read has succeeded. Live and movie items share one converter, which reads fields by position, so
// the field tables and the indices must agree.
constexpr std::array<FieldName, 2> kCategoryFields{{{"category_id"}, {"category_name"}}};
// The same names as kCategoryFields, handed to the array reader as the wanted keys. A field added
// to one table must be added to the other; the same holds for the live, movie and series pairs
// below.
constexpr std::array<std::string_view, 2> kCategoryKeys{"category_id", "category_name"};

// channel_entry reads this table and kVodFields with the same indices: 0 name, 1 id, 2 icon, 3
// category. Only position 4 differs in meaning, so a reordering must be made in both.
constexpr std::array<FieldName, 5> kLiveFields{
    {{"name"}, {"stream_id"}, {"stream_icon"}, {"category_id"}, {"epg_channel_id"}}};
constexpr std::array<std::string_view, 5> kLiveKeys{"name", "stream_id", "stream_icon",
                                                    "category_id", "epg_channel_id"};
constexpr std::array<FieldName, 5> kVodFields{
    {{"name"}, {"stream_id"}, {"stream_icon"}, {"category_id"}, {"container_extension"}}};
constexpr std::array<std::string_view, 5> kVodKeys{"name", "stream_id", "stream_icon",
                                                   "category_id", "container_extension"};
// Here the id comes first and the name second, the reverse of the live and movie tables; the
// series converter indexes accordingly.
constexpr std::array<FieldName, 4> kSeriesFields{
    {{"series_id"}, {"name"}, {"cover"}, {"category_id"}}};
constexpr std::array<std::string_view, 4> kSeriesKeys{"series_id", "name", "cover", "category_id"};

// A text unless blank.
std::optional<std::string> unless_blank(std::optional<std::string> text) {
  if (text && is_blank(*text)) return std::nullopt;
  return text;
}

// An item without a category id, or with an id the category list does not hold, has no group; it
// is still kept.
std::optional<std::string> group_of(const CategoryMap& categories,
                                    const std::optional<std::string>& category_id) {
  if (!category_id) return std::nullopt;
  auto found = categories.find(*category_id);
  if (found == categories.end()) return std::nullopt;
  return found->second;
}

void log_skipped(diag::Logger& log, std::string_view label, size_t skipped) {
  if (skipped == 0) return;
  log.write(std::string(label) + ": " + std::to_string(skipped) +
            (skipped == 1 ? " elemento ilegible omitido" : " elementos ilegibles omitidos"));
}

// The skipped count travels with the map, so each reading starts from zero and the fetcher logs
// only the count of the reading it received.
struct CategoryList {
  CategoryMap map;
  size_t skipped = 0;
};

// An element that lacks a usable id or name is counted and the reading goes on; an error comes
// back only when the array itself cannot be read.
Result<CategoryList> read_categories(std::string_view text) {
  CategoryList list;
  Status read = json::read_array_elements(text, kCategoryKeys, [&](json::Node&& node, size_t) {
    auto fields = read_fields(node, kCategoryFields, 2);
    if (!fields) {
      ++list.skipped;
      return true;
    }
    auto id = text_field((*fields)[0], "category_id");
    auto name = text_field((*fields)[1], "category_name");
    if (!id || !name) {
      ++list.skipped;
      return true;
    }
    // A later category of the same id wins.
    list.map.insert_or_assign(std::move(*id), std::move(*name));
    return true;
  });
  if (!read) return std::move(read).take_error();
  return list;
}

// log is held by reference across the suspension, so the logger must outlive the awaitable. The
// other arguments are owned by the coroutine.
asio::awaitable<XtreamResult<std::shared_ptr<const CategoryMap>>> fetch_xtream_categories(
    ClientPtr client, std::string api, std::string username, std::string password,
    std::string action, CancelHook cancelled, diag::Logger& log) {
  auto road = xtream_request<CategoryList>(client, api, username, password, action, {}, action,
                                           read_categories, std::move(cancelled));
  XtreamResult<CategoryList> list = co_await std::move(road);
  if (!list) co_return std::move(list).take_error();
  log_skipped(log, action, list->skipped);
  // Shared and const, so the converter, which is copied for each attempt, copies a pointer and not
  // the whole map.
  co_return std::make_shared<const CategoryMap>(std::move(list->map));
}

// The item list of a section through the road, each attempt read while it arrives.
template <class Entry, class Convert>
asio::awaitable<XtreamResult<std::vector<Entry>>> fetch_items(
    const ProviderClients& clients, std::string api, std::string username, std::string password,
    std::string action, std::span<const std::string_view> wanted, Convert convert,
    diag::Logger& log) {
  std::string url = append_query(api, request_pairs(username, password, action, {}));
  // The attempt may run more than once, so it owns its url, converter and clients by value and
  // passes copies on, leaving them intact for the next run. wanted is only a span: the key arrays
  // it views must outlive the retries, as the namespace-level tables do.
  std::function<asio::awaitable<AttemptResult<ListRead<Entry>>>()> attempt =
      [client = clients.lists, url, wanted, convert, bound = clients.bound,
       cancelled = clients.cancelled] {
        return attempt_list<Entry>(client, url, wanted, convert, bound, cancelled);
      };
  auto road = with_retries<ListRead<Entry>>(action, std::move(attempt));
  XtreamResult<ListRead<Entry>> read = co_await std::move(road);
  if (!read) co_return std::move(read).take_error();
  // Logged after the retries, so elements skipped in an attempt that then failed are not reported.
  log_skipped(log, action, read->skipped);
  co_return std::move(read->entries);
}

// The entry of one live or movie item, or none when it breaks the record rules.
template <size_t N>
std::optional<ChannelIn> channel_entry(json::Node& node, const std::array<FieldName, N>& fields,
                                       const CategoryMap& categories, const std::string& prefix,
                                       bool movie) {
  // The 2 makes the first two fields, name and stream_id, required; the id is dereferenced below
  // without a null test and depends on it.
  auto record = read_fields(node, fields, 2);
  if (!record) return std::nullopt;
  auto name = text_field((*record)[0], "name");
  auto id = read_lenient_id(*(*record)[1]);
  auto icon = opt_text_field((*record)[2], "stream_icon");
  auto category = opt_text_field((*record)[3], "category_id");
  auto last = opt_text_field((*record)[4], movie ? "container_extension" : "epg_channel_id");
  // An optional field that is present but unreadable drops the item just as a bad name or id does;
  // a merely absent one does not.
  if (!name || !id || !icon || !category || !last) return std::nullopt;
  ChannelIn entry;
  entry.name = std::move(*name);
  // A list holds hundreds of thousands of these: the URL is sized once, not grown piece by piece.
  char digits[24];
  // A 64-bit integer takes at most 20 characters with its sign, so 24 leave room and the error
  // code needs no test. to_chars writes no closing NUL, hence the view with an explicit length.
  const auto written = std::to_chars(std::begin(digits), std::end(digits), *id);
  const std::string_view number(digits, static_cast<size_t>(written.ptr - digits));
  // Live streams keep "ts"; a movie replaces it with its own extension, or with "mp4" when that is
  // absent or empty.
  std::string extension = "ts";
  if (movie) {
    const std::optional<std::string>& given = *last;
    // The extension is a path segment too: a provider's "mkv?x=/../" stays inside its segment.
    extension = given && !given->empty() ? encode_path_segment(*given) : std::string("mp4");
  } else {
    // Position 4 holds the guide channel id for live items only, so a movie leaves tvg_id unset.
    entry.tvg_id = unless_blank(std::move(*last));
  }
  // The 1 is for the dot: id 42 with "ts" adds 2 + 1 + 2 = 5 characters to the prefix. No slash is
  // put before the id, so prefix must already end with its separator.
  entry.url.reserve(prefix.size() + number.size() + 1 + extension.size());
  entry.url.append(prefix).append(number).append(".").append(extension);
  entry.logo = unless_blank(std::move(*icon));
  entry.group_title = group_of(categories, *category);
  entry.content_type = movie ? "movie" : "live";
  return entry;
}

// The flag movie selects the actions, the field table, the key list and the URL prefix together;
// mixing them would read position 4 as the wrong field. The categories go through clients.api, the
// item list through clients.lists.
asio::awaitable<XtreamResult<std::vector<ChannelIn>>> fetch_channels(
    ProviderClients clients, std::string api, std::string base, std::string username,
    std::string password, bool movie, diag::Logger& log) {
  auto categories_road = fetch_xtream_categories(
      clients.api, api, username, password, movie ? "get_vod_categories" : "get_live_categories",
      clients.cancelled, log);
  auto categories = co_await std::move(categories_road);
  if (!categories) co_return std::move(categories).take_error();
  std::string prefix = stream_prefix(base, movie ? "movie" : "live", username, password);
  // Captures the shared map and the prefix by value, as the converter is used while the list
  // arrives and again on a retry.
  auto convert = [map = *categories, prefix, movie](json::Node&& node,
                                                    size_t) -> std::optional<ChannelIn> {
    return movie ? channel_entry(node, kVodFields, *map, prefix, true)
                 : channel_entry(node, kLiveFields, *map, prefix, false);
  };
  std::span<const std::string_view> wanted = movie ? std::span<const std::string_view>(kVodKeys)
                                                   : std::span<const std::string_view>(kLiveKeys);
  auto items = fetch_items<ChannelIn>(clients, api, username, password,
                                      movie ? "get_vod_streams" : "get_live_streams", wanted,
                                      std::move(convert), log);
  co_return co_await std::move(items);
}

}  // namespace

// Converts a list already held as text, with the same channel_entry as the live fetch, so both
// give the same entries. The skipped count is returned to the caller, not logged.
Result<ListRead<ChannelIn>> read_live_streams(
    std::string_view text, const std::unordered_map<std::string, std::string>& categories,
    std::string_view server_base, std::string_view username, std::string_view password) {
  ListRead<ChannelIn> read;
  const std::string prefix = stream_prefix(server_base, "live", username, password);
  Status status = json::read_array_elements(text, kLiveKeys, [&](json::Node&& node, size_t) {
    auto entry = channel_entry(node, kLiveFields, categories, prefix, false);
    if (entry)
      read.entries.push_back(std::move(*entry));
    else
      ++read.skipped;
    return true;
  });
  if (!status) return std::move(status).take_error();
  return read;
}

// api_address is where the requests go; server_base serves only to build the stream URLs. log must
// stay alive until the awaitable has finished.
asio::awaitable<XtreamResult<std::vector<ChannelIn>>> fetch_xtream_live(
    ProviderClients clients, std::string api_address, std::string server_base, std::string username,
    std::string password, diag::Logger& log) {
  auto fetch = fetch_channels(std::move(clients), std::move(api_address), std::move(server_base),
                              std::move(username), std::move(password), false, log);
  co_return co_await std::move(fetch);
}

asio::awaitable<XtreamResult<std::vector<ChannelIn>>> fetch_xtream_vod(
    ProviderClients clients, std::string api_address, std::string server_base, std::string username,
    std::string password, diag::Logger& log) {
  auto fetch = fetch_channels(std::move(clients), std::move(api_address), std::move(server_base),
                              std::move(username), std::move(password), true, log);
  co_return co_await std::move(fetch);
}

// Takes no server_base because a series entry carries its series_id and no stream URL.
asio::awaitable<XtreamResult<std::vector<SeriesIn>>> fetch_xtream_series(ProviderClients clients,
                                                                         std::string api_address,
                                                                         std::string username,
                                                                         std::string password,
                                                                         diag::Logger& log) {
  auto categories_road = fetch_xtream_categories(clients.api, api_address, username, password,
                                                 "get_series_categories", clients.cancelled, log);
  auto categories = co_await std::move(categories_road);
  if (!categories) co_return std::move(categories).take_error();
  auto convert = [map = *categories](json::Node&& node, size_t) -> std::optional<SeriesIn> {
    // The required 2 are series_id and name, and the id is dereferenced at once on the strength of
    // it. A bad cover or category drops the series as well.
    auto record = read_fields(node, kSeriesFields, 2);
    if (!record) return std::nullopt;
    auto id = read_lenient_id(*(*record)[0]);
    auto name = text_field((*record)[1], "name");
    auto cover = opt_text_field((*record)[2], "cover");
    auto category = opt_text_field((*record)[3], "category_id");
    if (!id || !name || !cover || !category) return std::nullopt;
    SeriesIn entry;
    entry.series_id = *id;
    entry.name = std::move(*name);
    entry.cover = unless_blank(std::move(*cover));
    entry.group_title = group_of(*map, *category);
    return entry;
  };
  auto items = fetch_items<SeriesIn>(clients, api_address, username, password, "get_series",
                                     kSeriesKeys, std::move(convert), log);
  co_return co_await std::move(items);
}

}  // namespace lumora::xtream
