// The short programme guide: "get_short_epg" with limit 8, its listings with their base64 texts
// decoded.
#include <array>

#include "common/utf8.hpp"
#include "xtream/detail_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

constexpr std::array<FieldName, 1> kShortEpgFields{{{"epg_listings"}}};
constexpr std::array<FieldName, 5> kListingFields{
    {{"title"}, {"description"}, {"start_timestamp"}, {"stop_timestamp"}, {"now_playing"}}};
constexpr std::string_view kEpgLimit = "8";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Canonical base64 only: padded to a multiple of 4, "=" only at the end as the last group
// needs, the unused low bits zero.
std::optional<std::string> decode_canonical_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=')
    padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    int value = base64_value(text[i]);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  if (padding == 2) {  // two symbols left: one byte, the low 4 bits unused
    if (count != 2 || (bits & 0xF) != 0) return std::nullopt;
    out.push_back(static_cast<char>((bits >> 4) & 0xFF));
  } else if (padding == 1) {  // three symbols left: two bytes, the low 2 bits unused
    if (count != 3 || (bits & 0x3) != 0) return std::nullopt;
    out.push_back(static_cast<char>((bits >> 10) & 0xFF));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  }
  return out;
}

Result<EpgEntry> read_listing(Node& node) {
  if (!node.is_object() && !node.is_array()) return Err("programa con tipo inesperado");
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
  entry.now = number(4) == std::optional<int64_t>(1);
  return entry;
}

}  // namespace

std::string decode_base64_text(std::string_view text) {
  auto bytes = decode_canonical_base64(text);
  // Plain titles made of base64 letters ("News") decode to bytes that are no text: keep them.
  if (!bytes || !common::is_valid_utf8(*bytes)) return std::string(text);
  return std::move(*bytes);
}

Result<std::vector<EpgEntry>> read_short_epg(std::string_view text) {
  auto node = parse_node(text);
  if (!node) return std::move(node).take_error();
  auto fields = read_fields(*node, kShortEpgFields, 0);
  if (!fields) return std::move(fields).take_error();
  std::vector<EpgEntry> entries;
  Node* listings = (*fields)[0];
  if (!listings) return entries;
  if (!listings->is_array()) return Err(unexpected_type("epg_listings"));
  entries.reserve(listings->items.size());
  for (size_t i = 0; i < listings->items.size(); ++i) {
    auto entry = read_listing(listings->items[i]);
    if (!entry) return Err(entry.error() + " (programa " + std::to_string(i) + ")");
    entries.push_back(std::move(entry).value());
  }
  return entries;
}

JsonText serialize_epg(const std::vector<EpgEntry>& entries) {
  return to_json_text(json_array(entries, [](const EpgEntry& entry) {
    OrderedJson e = OrderedJson::object();
    e["title"] = entry.title;
    e["description"] = entry.description;
    e["start"] = entry.start;
    e["end"] = entry.end;
    e["now"] = entry.now;
    return e;
  }));
}

asio::awaitable<XtreamResult<std::vector<EpgEntry>>> fetch_short_epg(ClientPtr client,
                                                                     std::string server_base,
                                                                     std::string username,
                                                                     std::string password,
                                                                     std::string stream_id) {
  auto road = xtream_request<std::vector<EpgEntry>>(
      std::move(client), api_address(server_base), std::move(username), std::move(password),
      "get_short_epg", {{"stream_id", std::move(stream_id)}, {"limit", std::string(kEpgLimit)}},
      "get_short_epg", read_short_epg);
  co_return co_await std::move(road);
}

}  // namespace lumora::xtream
