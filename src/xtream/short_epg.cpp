// The short programme guide: "get_short_epg" with limit 8, its listings with their base64 texts
// decoded.
#include <array>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "xtream/detail_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

// Turns the guide reply into entries in one pass: read_short_epg gives the parser a callback that
// converts each listing through read_listing and decode_base64_text and appends it to a vector.
// When the callback refuses a listing, its message becomes the error of the whole reading.
// fetch_short_epg runs this reader on the retrying road, so a reply that does not read is
// requested again. The order of this table fixes the indices 0 to 4 used in read_listing.
constexpr std::array<FieldName, 5> kListingFields{
    {{"title"}, {"description"}, {"start_timestamp"}, {"stop_timestamp"}, {"now_playing"}}};
constexpr json::Shape kListingShape{json::Shape::Keep::Record, kListingFields, &json::kScalarShape};
// The listings are read one at a time as the reply's text stands, never as a tree.
constexpr json::Shape kListingsShape{json::Shape::Keep::Items, {}, &kListingShape};
constexpr std::array<FieldName, 1> kShortEpgFields{{{"epg_listings", {}, &kListingsShape}}};
constexpr json::Shape kShortEpgShape{json::Shape::Keep::Record, kShortEpgFields};
constexpr std::string_view kEpgLimit = "8";

Result<EpgEntry> read_listing(json::Node& node) {
  if (!node.is_object() && !node.is_array()) return Err("programa con tipo inesperado");
  // The 0 makes no field required, so a listing without a title still reads, with an empty one.
  auto fields = read_fields(node, kListingFields, 0);
  if (!fields) return std::move(fields).take_error();
  auto title = opt_text_field((*fields)[0], "title");
  if (!title) return std::move(title).take_error();
  auto description = opt_text_field((*fields)[1], "description");
  if (!description) return std::move(description).take_error();
  auto number = [&](size_t i) -> std::optional<int64_t> {
    return (*fields)[i] ? read_lenient_opt_i64(*(*fields)[i]) : std::nullopt;
  };
  EpgEntry entry;
  entry.title = *title ? decode_base64_text(**title) : std::string();
  entry.description = *description ? decode_base64_text(**description) : std::string();
  entry.start = number(2).value_or(0);
  entry.end = number(3).value_or(0);
  // Compares optionals, so an absent or unreadable now_playing gives false, as does any number but
  // 1.
  entry.now = number(4) == std::optional<int64_t>(1);
  return entry;
}

}  // namespace

std::string decode_base64_text(std::string_view text) {
  // "Tm90aWNpYXM=" becomes "Noticias"; "News" decodes to 35 EC 2C, which is not UTF-8, and stays
  // "News".
  auto bytes = decode_canonical_base64(text);
  // Plain titles made of base64 letters ("News") decode to bytes that are no text: keep them.
  if (!bytes || !common::is_valid_utf8(*bytes)) return std::string(text);
  return std::move(*bytes);
}

Result<std::vector<EpgEntry>> read_short_epg(std::string_view text) {
  std::vector<EpgEntry> entries;
  size_t texts = 0;  // as written
  std::string stopped;
  // Every listing must read, within the bounds.
  auto listing = [&](json::Node&& node, bool within) {
    // Each earlier listing was kept or ended the reading, so the size is this listing's index from
    // 0: the third is "programa 2".
    const std::string at = " (programa " + std::to_string(entries.size()) + ")";
    // Tested before the listing is read: exactly kMaxEpgListings entries pass, and one more fails
    // the reply.
    if (entries.size() == kMaxEpgListings) {
      stopped = "mas de " + std::to_string(kMaxEpgListings) + " programas";
      return false;
    }
    if (!within) {
      stopped = "texto de mas de " + std::to_string(kMaxDetailTextBytes) + " bytes" + at;
      return false;
    }
    auto entry = read_listing(node);
    if (!entry) {
      stopped = entry.error() + at;
      return false;
    }
    // Counts the decoded texts, and before the push, so the entry that crosses the bound is never
    // stored.
    texts += json_text_size(entry->title) + json_text_size(entry->description);
    if (texts > kMaxDetailReplyTextBytes) {
      stopped = reply_text_fault();
      return false;
    }
    entries.push_back(std::move(entry).value());
    return true;
  };
  auto node = json::parse_node(text, kShortEpgShape, kMaxDetailTextBytes, {{}, listing});
  // The callback's own message goes first, as it says which bound or listing ended the parse.
  if (!node && !stopped.empty()) return Err(stopped);
  if (!node) return std::move(node).take_error();
  auto fields = read_fields(*node, kShortEpgFields, 0);
  if (!fields) return std::move(fields).take_error();
  json::Node* listings = (*fields)[0];
  // A missing list is an empty guide, but an epg_listings of another type is an error.
  if (listings && !listings->is_array()) return Err(unexpected_type("epg_listings"));
  return entries;
}

LUMORA_JSON_FIELDS(EpgEntry, title, description, start, end, now)

JsonText serialize_epg(const std::vector<EpgEntry>& entries) {
  return json_records_text(entries);
}

asio::awaitable<XtreamResult<std::vector<EpgEntry>>> fetch_short_epg(ClientPtr client,
                                                                     std::string server_base,
                                                                     std::string username,
                                                                     std::string password,
                                                                     std::string stream_id) {
  // The second "get_short_epg" is the label that error messages carry, as in "no se pudo cargar
  // get_short_epg despues de 3 intentos: ...".
  auto road = xtream_request<std::vector<EpgEntry>>(
      std::move(client), api_address(server_base), std::move(username), std::move(password),
      "get_short_epg", {{"stream_id", std::move(stream_id)}, {"limit", std::string(kEpgLimit)}},
      "get_short_epg", read_short_epg);
  co_return co_await std::move(road);
}

}  // namespace lumora::xtream
