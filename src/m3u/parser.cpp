// parse_m3u: one pass over the bytes. Lines end at LF, CRLF or a lone CR; a pending entry keeps
// views into the text, so only the entries that get a URL line allocate.
#include "m3u/parser.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "common/utf8.hpp"

namespace lumora::m3u {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kExtinf = "#EXTINF";
constexpr std::string_view kExtgrp = "#EXTGRP:";
constexpr std::string_view kNoName = "Sin nombre";
constexpr std::string_view kLive = "live";

// Hands out the lines of a text. The next LF and the next CR are each searched for once and
// kept until the reader has passed them, so a text without CRs is scanned for them only once.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text), lf_(find('\n')), cr_(find('\r')) {}

  // The next line without its line end; false at the end of the text.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    if (lf_ < pos_) lf_ = find('\n');
    if (cr_ < pos_) cr_ = find('\r');
    const size_t end = std::min(lf_, cr_);
    line = text_.substr(pos_, end - pos_);
    if (end == text_.size())
      pos_ = end;
    else if (end == cr_ && cr_ + 1 == lf_)
      pos_ = lf_ + 1;  // CRLF is one line end
    else
      pos_ = end + 1;
    return true;
  }

 private:
  size_t find(char c) const {
    if (pos_ >= text_.size()) return text_.size();
    const void* hit = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t lf_;
  size_t cr_;
};

enum Attribute { kTvgName, kTvgLogo, kGroupTitle, kTvgId, kAttributeCount };
constexpr std::array<std::string_view, kAttributeCount> kAttributeKeys = {"tvg-name", "tvg-logo",
                                                                          "group-title", "tvg-id"};

using Attributes = std::array<std::optional<std::string_view>, kAttributeCount>;

// The four attributes of an "#EXTINF" line in one pass over its `="` pairs. Each key is read at
// its first `key="` anywhere in the line (also at the end of a longer name, inside the title
// too); the value runs to the next double quote and is trimmed. No closing quote, or a blank
// value, counts as absent.
Attributes read_attributes(std::string_view line) {
  Attributes values;
  std::array<bool, kAttributeCount> decided{};
  int open = kAttributeCount;
  size_t pos = 0;
  while (open > 0 && pos < line.size()) {
    const void* hit = std::memchr(line.data() + pos, '=', line.size() - pos);
    if (!hit) break;
    const size_t eq = static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    pos = eq + 1;
    if (pos >= line.size() || line[pos] != '"') continue;
    for (int key = 0; key < kAttributeCount; ++key) {
      const std::string_view name = kAttributeKeys[key];
      if (decided[key] || eq < name.size() || line.substr(eq - name.size(), name.size()) != name)
        continue;
      decided[key] = true;
      --open;
      const size_t close = line.find('"', eq + 2);
      if (close == std::string_view::npos) continue;
      std::string_view value = common::trim_unicode(line.substr(eq + 2, close - eq - 2));
      if (!value.empty()) values[key] = value;
    }
  }
  return values;
}

// The text after the first comma outside double quotes, so a comma in an attribute value
// never cuts the title; when a quote opens and never closes, the text after the last comma.
// None without such a comma.
std::optional<std::string_view> title_text(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      return line.substr(i + 1);
  }
  if (quoted) {
    const size_t last = line.rfind(',');
    if (last != std::string_view::npos) return line.substr(last + 1);
  }
  return std::nullopt;
}

// The fields of the last "#EXTINF" line while it waits for its URL line.
struct Pending {
  std::string_view name;
  std::optional<std::string_view> logo;
  std::optional<std::string_view> group_title;
  std::optional<std::string_view> tvg_id;
};

Pending read_extinf(std::string_view line) {
  Attributes attributes = read_attributes(line);
  Pending entry;
  std::optional<std::string_view> title = title_text(line);
  if (title) title = common::trim_unicode(*title);
  if (title && !title->empty())
    entry.name = *title;
  else
    entry.name = attributes[kTvgName].value_or(kNoName);
  entry.logo = attributes[kTvgLogo];
  entry.group_title = attributes[kGroupTitle];
  entry.tvg_id = attributes[kTvgId];
  return entry;
}

std::optional<std::string> owned(const std::optional<std::string_view>& text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

std::vector<store::ChannelIn> parse_m3u(std::string_view text) {
  // A byte-order mark would hide the marker of a first "#EXTINF" line.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<store::ChannelIn> channels;
  std::optional<Pending> pending;
  LineReader lines(text);
  std::string_view raw;
  while (lines.next(raw)) {
    const std::string_view line = common::trim_unicode(raw);
    if (line.empty()) continue;
    if (line.starts_with(kExtinf)) {
      pending = read_extinf(line);  // an entry still waiting is dropped
    } else if (line.starts_with(kExtgrp)) {
      if (pending && !pending->group_title)
        pending->group_title = common::trim_unicode(line.substr(kExtgrp.size()));
    } else if (line.front() == '#') {
      // header, player options and unknown tags; a pending entry keeps waiting
    } else if (pending) {
      channels.push_back(store::ChannelIn{std::string(pending->name), std::string(line),
                                          owned(pending->logo), owned(pending->group_title),
                                          owned(pending->tvg_id), std::string(kLive)});
      pending.reset();
    }
  }
  return channels;
}

}  // namespace lumora::m3u
