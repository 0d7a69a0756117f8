// parse_m3u: one pass over the bytes (a list of several MiB cut into up to four pieces, read at
// once). Lines end at LF, CRLF or a lone CR; a pending entry keeps views into the text, so only
// the entries that get a URL line allocate.
#include "m3u/parser.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "common/utf8.hpp"

namespace lumora::m3u {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kExtinf = "#EXTINF";
constexpr std::string_view kExtgrp = "#EXTGRP:";
constexpr std::string_view kNoName = "Sin nombre";
constexpr std::string_view kLive = "live";

// The position of c in text at or after pos, or npos.
size_t find_byte(std::string_view text, char c, size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  const void* hit = std::memchr(text.data() + pos, c, text.size() - pos);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data())
             : std::string_view::npos;
}

// trim_unicode, with a shortcut for the usual line that starts and ends in visible ASCII.
std::string_view trim(std::string_view text) {
  if (text.empty()) return text;
  const auto visible = [](char c) { return c > ' ' && c < 0x7F; };
  if (visible(text.front()) && visible(text.back())) return text;
  return common::trim_unicode(text);
}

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
    const size_t hit = find_byte(text_, c, pos_);
    return hit == std::string_view::npos ? text_.size() : hit;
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

// The fields of the last "#EXTINF" line while it waits for its URL line.
struct Pending {
  std::string_view name;
  std::optional<std::string_view> logo;
  std::optional<std::string_view> group_title;
  std::optional<std::string_view> tvg_id;
};

// Reads an "#EXTINF" line in one walk over its double quotes.
// - Title: the text after the first comma outside quotes, so a comma inside an attribute value
//   never cuts it; when a quote opens and never closes, the text after the last comma. Blank
//   or missing: tvg-name, else "Sin nombre".
// - Attributes: each key at its first `key="` anywhere in the line (also at the end of a longer
//   name, or inside the title), its value running to the next double quote, trimmed; no
//   closing quote or a blank value counts as absent.
Pending read_extinf(std::string_view line) {
  constexpr size_t npos = std::string_view::npos;
  Attributes attributes;
  std::array<bool, kAttributeCount> decided{};
  std::optional<std::string_view> title;
  bool title_decided = false;
  size_t outside = 0;  // where the current stretch outside quotes begins
  size_t quote = find_byte(line, '"', 0);
  bool opening = true;
  while (true) {
    if (!title_decided && opening) {
      const size_t end = quote == npos ? line.size() : quote;
      for (size_t i = outside; i < end; ++i) {
        if (line[i] == ',') {
          title = line.substr(i + 1);
          title_decided = true;
          break;
        }
      }
    }
    if (quote == npos) break;
    const size_t next = find_byte(line, '"', quote + 1);
    if (quote > 0 && line[quote - 1] == '=') {
      for (int key = 0; key < kAttributeCount; ++key) {
        const std::string_view name = kAttributeKeys[key];
        if (decided[key] || quote - 1 < name.size() ||
            line.compare(quote - 1 - name.size(), name.size(), name) != 0)
          continue;
        decided[key] = true;
        if (next == npos) continue;
        std::string_view value = trim(line.substr(quote + 1, next - quote - 1));
        if (!value.empty()) attributes[key] = value;
      }
    }
    if (next == npos && opening && !title_decided) {
      const size_t last = line.rfind(',');
      if (last != npos) title = line.substr(last + 1);
      title_decided = true;
    }
    if (!opening) outside = quote + 1;
    opening = !opening;
    quote = next;
  }

  Pending entry;
  if (title) title = trim(*title);
  if (title && !title->empty())
    entry.name = *title;
  else
    entry.name = attributes[kTvgName].value_or(kNoName);
  entry.logo = attributes[kTvgLogo];
  entry.group_title = attributes[kGroupTitle];
  entry.tvg_id = attributes[kTvgId];
  return entry;
}

// How many "#EXTINF" markers text holds: no list has more entries (each needs a line that
// starts with one), so the list is sized once.
size_t count_markers(std::string_view text) {
  size_t count = 0;
  for (size_t at = text.find(kExtinf); at != std::string_view::npos;
       at = text.find(kExtinf, at + kExtinf.size()))
    ++count;
  return count;
}

// A field of an entry as the store keeps it: valid UTF-8. A text that holds invalid bytes
// (repair) has each of them replaced here, field by field, so the list is never copied whole;
// the lines, their ends and their white space read the same before the repair as after it.
std::string field_text(std::string_view view, bool repair) {
  return repair ? common::to_valid_utf8(view) : std::string(view);
}

// Reads the entries of text into out, which has room for them all; how many there were. A
// null out only counts them. repair: text may hold invalid UTF-8.
size_t read_entries(std::string_view text, store::ChannelIn* out, bool repair) {
  size_t count = 0;
  Pending pending;
  bool waiting = false;  // pending holds an entry that waits for its URL line
  LineReader lines(text);
  std::string_view raw;
  while (lines.next(raw)) {
    const std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (line.starts_with(kExtinf)) {
      pending = read_extinf(line);  // an entry still waiting is dropped
      waiting = true;
    } else if (line.starts_with(kExtgrp)) {
      if (waiting && !pending.group_title) pending.group_title = trim(line.substr(kExtgrp.size()));
    } else if (line.front() == '#') {
      // header, player options and unknown tags; a waiting entry keeps waiting
    } else if (waiting && !out) {
      ++count;
      waiting = false;
    } else if (waiting) {
      store::ChannelIn& channel = out[count++];
      channel.name = field_text(pending.name, repair);
      channel.url = field_text(line, repair);
      if (pending.logo) channel.logo.emplace(field_text(*pending.logo, repair));
      if (pending.group_title)
        channel.group_title.emplace(field_text(*pending.group_title, repair));
      if (pending.tvg_id) channel.tvg_id.emplace(field_text(*pending.tvg_id, repair));
      channel.content_type.assign(kLive);
      waiting = false;
    }
  }
  return count;
}

// A large list is read in pieces at once, each of at least kPieceBytes.
constexpr size_t kPieceBytes = size_t{1} << 20;
constexpr size_t kMaxPieces = 4;

// text cut into pieces that read as the whole does: each later piece begins with a line that
// starts with "#EXTINF" right after a line feed, and such a line drops whatever entry was still
// waiting, so nothing before it counts for what follows.
std::vector<std::string_view> cut_pieces(std::string_view text) {
  const size_t wanted =
      std::min({kMaxPieces, text.size() / kPieceBytes,
                static_cast<size_t>(std::max(1U, std::thread::hardware_concurrency()))});
  std::vector<std::string_view> pieces;
  size_t begin = 0;
  for (size_t i = 1; i < wanted; ++i) {
    size_t at = std::max(begin + 1, text.size() / wanted * i);
    while ((at = text.find(kExtinf, at)) != std::string_view::npos && text[at - 1] != '\n')
      at += kExtinf.size();
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(begin, at - begin));
    begin = at;
  }
  pieces.push_back(text.substr(begin));
  return pieces;
}

}  // namespace

std::vector<store::ChannelIn> parse_m3u(std::string_view text) {
  return *parse_m3u_at_most(text, SIZE_MAX);
}

std::optional<std::vector<store::ChannelIn>> parse_m3u_at_most(std::string_view text,
                                                               size_t max_entries) {
  // A byte-order mark would hide the marker of a first "#EXTINF" line.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::vector<std::string_view> pieces = cut_pieces(text);
  // Each piece fills its own stretch of slots, as many as its markers; with more markers than
  // allowed, as many as its entries, counted before any record is made.
  std::vector<size_t> sizes(pieces.size());
  size_t slots = 0;
  for (size_t i = 0; i < pieces.size(); ++i) slots += sizes[i] = count_markers(pieces[i]);
  if (slots > max_entries) {
    slots = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
      slots += sizes[i] = read_entries(pieces[i], nullptr, false);
    if (slots > max_entries) return std::nullopt;
  }
  std::vector<size_t> starts(pieces.size());
  for (size_t i = 1; i < pieces.size(); ++i) starts[i] = starts[i - 1] + sizes[i - 1];
  std::vector<store::ChannelIn> channels(slots);
  std::vector<size_t> counts(pieces.size());
  {
    std::vector<std::jthread> readers;
    auto read_one = [&](size_t i) {
      const bool repair = !common::is_valid_utf8(pieces[i]);
      counts[i] = read_entries(pieces[i], channels.data() + starts[i], repair);
    };
    for (size_t i = 1; i < pieces.size(); ++i) {
      auto read = [&, i] { read_one(i); };
      try {
        readers.emplace_back(read);
      } catch (const std::system_error&) {
        read();  // no thread to be had: this one reads the piece too
      }
    }
    read_one(0);
  }
  // Close the gaps that markers without an entry left.
  size_t end = counts[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (end != starts[i])
      std::move(channels.begin() + static_cast<ptrdiff_t>(starts[i]),
                channels.begin() + static_cast<ptrdiff_t>(starts[i] + counts[i]),
                channels.begin() + static_cast<ptrdiff_t>(end));
    end += counts[i];
  }
  channels.resize(end);
  return channels;
}

}  // namespace lumora::m3u
