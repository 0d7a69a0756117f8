// The M3U reader: one table of small lists, and the real public playlist from shared/data.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "m3u/parser.hpp"
#include "support/files.hpp"

namespace lumora::store {
// Readable failures: every field of an entry.
void PrintTo(const ChannelIn& c, std::ostream* os) {
  // Quotes go around present values, so a present but empty group prints as "" while an absent one
  // prints as a bare none. The two count as different in the comparison below, and a failure
  // message has to show which one it was.
  auto opt = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "none"; };
  *os << "{name \"" << c.name << "\", url \"" << c.url << "\", logo " << opt(c.logo) << ", group "
      << opt(c.group_title) << ", tvg_id " << opt(c.tvg_id) << ", " << c.content_type << "}";
}
// Declared in the namespace of ChannelIn so that argument-dependent lookup finds it when a vector
// comparison or a gtest macro is used from lumora::m3u. An absent optional differs from an empty
// string here, which the "empty EXTGRP" row relies on. A field left out of this chain could differ
// without failing a test.
bool operator==(const ChannelIn& a, const ChannelIn& b) {
  return a.name == b.name && a.url == b.url && a.logo == b.logo && a.group_title == b.group_title &&
         a.tvg_id == b.tvg_id && a.content_type == b.content_type;
}
}  // namespace lumora::store

namespace lumora::m3u {
namespace {

using store::ChannelIn;
// Shortens the expected entries: it serves as the default for the optional arguments of live() and
// as the "absent" result of plain_attribute().
constexpr std::nullopt_t none = std::nullopt;

// Fills ChannelIn by position: name, url, logo, group, id, content type. The three optionals share
// one type, so swapping two of them here or in a call would still compile and would put values in
// the wrong fields.
ChannelIn live(std::string name, std::string url, std::optional<std::string> logo = none,
               std::optional<std::string> group = none, std::optional<std::string> id = none) {
  return ChannelIn{std::move(name),  std::move(url), std::move(logo),
                   std::move(group), std::move(id),  "live"};
}

// The text is an owned string, not a pointer, because several rows build theirs by concatenation
// with kOne. An empty want means that the text must give no entries.
struct Case {
  const char* label;
  std::string text;
  std::vector<ChannelIn> want;
};

// Must stay above kCases: objects in one source file are initialised in order of definition, and
// the table copies this text and kOneEntry while it is being built. The final line end lets a row
// append further lines directly.
const std::string kOne =
    "#EXTINF:-1 tvg-id=\"one.tv\" tvg-logo=\"http://logo/1.png\" group-title=\"News\","
    "Channel One\nhttp://stream/1.m3u8\n";
const ChannelIn kOneEntry =
    live("Channel One", "http://stream/1.m3u8", "http://logo/1.png", "News", "one.tv");

// Each row is parsed by its own call, so the order of rows doesn't matter. When adding bytes as
// hex escapes, remember that an escape swallows all hex digits that follow it: "\xBF" directly
// followed by the letter A would be read as one longer escape, so split the literal there.
const std::vector<Case> kCases = {
    // Header, attributes, pairing.
    {"with header", "#EXTM3U x-tvg-url=\"http://epg\"\n" + kOne, {kOneEntry}},
    {"without header", kOne, {kOneEntry}},
    {"marker without colon", "#EXTINF-1,Bare\nhttp://b\n", {live("Bare", "http://b")}},
    {"lower-case marker is a comment", "#extinf:-1,Lower\nhttp://l\n", {}},
    {"url before any entry", "http://orphan\n" + kOne, {kOneEntry}},
    {"no entry at all", "#EXTM3U\nhttp://a\nhttp://b\n", {}},
    {"empty text", "", {}},
    {"entry without url at the end", kOne + "#EXTINF:-1,Last\n", {kOneEntry}},
    {"two entries in a row: the second gets the url",
     "#EXTINF:-1,First\n#EXTINF:-1,Second\nhttp://s\n",
     {live("Second", "http://s")}},
    {"comments between entry and url",
     "#EXTINF:-1,Opt\n#EXTVLCOPT:http-user-agent=x\n# note\nhttp://o\n",
     {live("Opt", "http://o")}},
    {"urls after a pair are not paired again",
     "#EXTINF:-1,A\nhttp://a\nhttp://extra\n",
     {live("A", "http://a")}},
    // Names.
    {"comma inside a quoted attribute keeps the title's comma",
     "#EXTINF:-1 tvg-name=\"Law & Order, SVU\" group-title=\"Drama, US\",Law & Order, SVU\n"
     "http://svu\n",
     {live("Law & Order, SVU", "http://svu", none, "Drama, US")}},
    {"commas in a title without attributes",
     "#EXTINF:-1,Hello, World\nhttp://h\n",
     {live("Hello, World", "http://h")}},
    {"quotes in the title",
     "#EXTINF:-1 tvg-id=\"b\",The \"Best\" Show, Part 2\nhttp://q\n",
     {live("The \"Best\" Show, Part 2", "http://q", none, none, "b")}},
    {"a quote that never closes: the last comma",
     "#EXTINF:-1 tvg-name=\"Broken, Name, Real\nhttp://u\n",
     {live("Real", "http://u")}},
    {"title trimmed of Unicode white space",
     "#EXTINF:-1,\xE3\x80\x80 Spaced\t\xC2\xA0\nhttp://t\n",
     {live("Spaced", "http://t")}},
    {"line ending in a comma: tvg-name",
     "#EXTINF:-1 tvg-name=\"From Tvg\",\nhttp://n\n",
     {live("From Tvg", "http://n")}},
    {"blank title: tvg-name",
     "#EXTINF:-1 tvg-name=\" Tvg \",   \nhttp://n\n",
     {live("Tvg", "http://n")}},
    {"no comma: tvg-name",
     "#EXTINF:-1 tvg-name=\"Only Tvg\"\nhttp://n\n",
     {live("Only Tvg", "http://n")}},
    {"no comma, no tvg-name", "#EXTINF:-1\nhttp://n\n", {live("Sin nombre", "http://n")}},
    {"blank title, blank tvg-name",
     "#EXTINF:-1 tvg-name=\" \",\nhttp://n\n",
     {live("Sin nombre", "http://n")}},
    // Attributes.
    {"empty, blank and unclosed values are absent",
     "#EXTINF:-1 tvg-logo=\"\" group-title=\"  \",Name tvg-id=\"open\nhttp://a\n",
     {live("Name tvg-id=\"open", "http://a")}},
    {"values trimmed",
     "#EXTINF:-1 tvg-id=\"  id  \" tvg-logo=\" http://l \",X\nhttp://x\n",
     {live("X", "http://x", "http://l", none, "id")}},
    {"attributes after the title are read too",
     "#EXTINF:-1,Name group-title=\"Late\"\nhttp://g\n",
     {live("Name group-title=\"Late\"", "http://g", none, "Late")}},
    {"the first occurrence decides",
     "#EXTINF:-1 tvg-id=\"\" tvg-id=\"second\",D\nhttp://d\n",
     {live("D", "http://d")}},
    {"a key at the end of a longer name matches",
     "#EXTINF:-1 x-tvg-id=\"long\",L\nhttp://l\n",
     {live("L", "http://l", none, none, "long")}},
    // Groups from "#EXTGRP:".
    {"EXTGRP fills a missing group",
     "#EXTINF:-1,G\n#EXTGRP: Sports \nhttp://g\n",
     {live("G", "http://g", none, "Sports")}},
    {"EXTGRP fills a blank group-title",
     "#EXTINF:-1 group-title=\" \",G\n#EXTGRP:Sports\nhttp://g\n",
     {live("G", "http://g", none, "Sports")}},
    {"EXTGRP never replaces group-title",
     "#EXTINF:-1 group-title=\"News\",G\n#EXTGRP:Sports\nhttp://g\n",
     {live("G", "http://g", none, "News")}},
    {"empty EXTGRP gives an empty group",
     "#EXTINF:-1,G\n#EXTGRP:\nhttp://g\n",
     {live("G", "http://g", none, "")}},
    {"the first EXTGRP wins",
     "#EXTINF:-1,G\n#EXTGRP:One\n#EXTGRP:Two\nhttp://g\n",
     {live("G", "http://g", none, "One")}},
    {"EXTGRP with nothing pending is ignored",
     "#EXTGRP:Lost\n#EXTINF:-1,G\nhttp://g\n#EXTGRP:After\n",
     {live("G", "http://g")}},
    {"lower-case extgrp is a comment",
     "#EXTINF:-1,G\n#extgrp:Sports\nhttp://g\n",
     {live("G", "http://g")}},
    // Line ends and white space.
    {"CRLF",
     "#EXTM3U\r\n#EXTINF:-1,A\r\nhttp://a\r\n#EXTINF:-1,B\r\nhttp://b\r\n",
     {live("A", "http://a"), live("B", "http://b")}},
    {"lone CR",
     "#EXTM3U\r#EXTINF:-1,A\rhttp://a\r#EXTINF:-1,B\rhttp://b\r",
     {live("A", "http://a"), live("B", "http://b")}},
    {"mixed line ends",
     "#EXTINF:-1,A\rhttp://a\r\n#EXTINF:-1,B\nhttp://b\r\r\n",
     {live("A", "http://a"), live("B", "http://b")}},
    {"no final line end", "#EXTINF:-1,A\nhttp://a", {live("A", "http://a")}},
    {"no final line end after CR", "#EXTINF:-1,A\rhttp://a", {live("A", "http://a")}},
    {"white-space lines and indented lines",
     "\n  \n\t#EXTINF:-1,A \n \xC2\xA0\n   http://a  \n\n",
     {live("A", "http://a")}},
    {"byte-order mark before an entry keeps it", "\xEF\xBB\xBF" + kOne, {kOneEntry}},
    {"byte-order mark before the header", "\xEF\xBB\xBF#EXTM3U\r\n" + kOne, {kOneEntry}},
};

TEST(ParseM3u, Table) {
  for (const Case& c : kCases) {
    // The label is attached to a failure in this iteration. The check below is an EXPECT, so one
    // failing row doesn't hide the rows after it.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse_m3u(c.text), c.want);
  }
}

// The rules read the plain way: split, find, trim. The one-pass reader must agree with it.
std::optional<std::string> plain_attribute(std::string_view line, const std::string& key) {
  // Searches the whole line with no check of what precedes the key, so "tvg-id" is also found
  // inside x-tvg-id="long", and an attribute written after the title's comma still counts.
  const size_t at = line.find(key + "=\"");
  if (at == std::string_view::npos) return none;
  // The 2 steps over the equals sign and the opening quote. For tvg-id="b" found at 0, the key has
  // 6 characters, start is 8 and close is 9, which leaves "b".
  const size_t start = at + key.size() + 2;
  const size_t close = line.find('"', start);
  if (close == std::string_view::npos) return none;
  std::string_view value = common::trim_unicode(line.substr(start, close - start));
  // A blank first occurrence ends the search. With tvg-id="" tvg-id="second" the result is none,
  // not "second".
  if (value.empty()) return none;
  return std::string(value);
}

// Splits the text into lines first, then walks them with at most one entry pending: a marker opens
// it, a group line may complete it, and a URL line finishes it. The lines are views into the
// caller's text; the entries own copies, so the result may outlive that text.
std::vector<ChannelIn> plain_parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Runs one step past the last character so that the end of the text closes a line too; otherwise
  // a URL without a final line end would be lost. The size check comes first because there is no
  // character to read at that position.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Takes CR LF as one line end. For "a\r\nb" the CR is at 1, i moves on to 2 and the next line
    // starts at 3. Splitting the pair would merely add an empty line, which the loop below skips.
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  std::vector<ChannelIn> out;
  std::optional<ChannelIn> pending;
  for (std::string_view raw : lines) {
    // Trimming comes before the marker tests, so an indented "#EXTINF" is still a marker and a
    // line of nothing but white space is skipped without touching the pending entry.
    std::string_view line = common::trim_unicode(raw);
    if (line.empty()) continue;
    if (line.starts_with("#EXTINF")) {
      std::optional<std::string_view> title;
      // Flips at each quote, so a comma counts as the separator only after an even number of
      // quotes. In tvg-name="Law & Order, SVU",Law & Order, SVU the first comma is passed over,
      // the one after the closing quote starts the title, and later commas belong to it.
      bool quoted = false;
      for (size_t i = 0; i < line.size() && !title; ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ',' && !quoted) title = line.substr(i + 1);
      }
      // Applies when a quote was left open and hid the separator. For tvg-name="Broken, Name, Real
      // the last comma gives " Real", trimmed to "Real". If the quotes are balanced and the commas
      // all lie inside them, the line has no title.
      if (!title && quoted && line.rfind(',') != std::string_view::npos)
        title = line.substr(line.rfind(',') + 1);
      std::string name = title ? std::string(common::trim_unicode(*title)) : "";
      // A missing title and a blank one both arrive here as an empty name. The fallback is
      // tvg-name, and if that is absent, blank or unclosed, the fixed text "Sin nombre", so an
      // entry's name is not empty.
      if (name.empty()) name = plain_attribute(line, "tvg-name").value_or("Sin nombre");
      // Replaces an entry still waiting for its URL, which is how the second of two markers in a
      // row gets the address. The url stays empty until a URL line arrives, and until then the
      // entry isn't in the output.
      pending = ChannelIn{name,
                          "",
                          plain_attribute(line, "tvg-logo"),
                          plain_attribute(line, "group-title"),
                          plain_attribute(line, "tvg-id"),
                          "live"};
    } else if (line.starts_with("#EXTGRP:")) {
      // Tests for presence, not for content. An empty "#EXTGRP:" stores an empty string, so a
      // later "#EXTGRP:Two" no longer changes the group. The 8 is the length of "#EXTGRP:"; a line
      // of exactly that length yields an empty view.
      if (pending && !pending->group_title)
        pending->group_title = std::string(common::trim_unicode(line.substr(8)));
    } else if (line.front() != '#' && pending) {
      // Any line that isn't blank and doesn't begin with # is accepted as the URL; its form isn't
      // checked.
      pending->url = std::string(line);
      out.push_back(std::move(*pending));
      // Needed after the move: a moved-from optional still holds a value, so without the reset the
      // next stray URL line would add a second entry.
      pending.reset();
    }
  }
  // An entry still pending here had no URL line and is dropped.
  return out;
}

TEST(ParseM3u, AgreesWithAPlainReadingOnRandomTexts) {
  // The fragments are smaller than a line so that chance builds both well-formed and broken input:
  // markers with and without a colon, keys without a value, quotes left open. CR and LF also
  // appear apart, so they can meet as a pair or stand alone.
  const std::vector<std::string> pieces = {"#EXTINF:-1",
                                           "#EXTINF",
                                           "#EXTGRP:",
                                           "#EXTM3U",
                                           "#extinf:",
                                           "\xEF\xBB\xBF",
                                           ",",
                                           "\"",
                                           "=",
                                           "=\"",
                                           "tvg-name",
                                           "tvg-logo",
                                           "group-title",
                                           "tvg-id",
                                           "x-tvg-id",
                                           " ",
                                           "\t",
                                           "\xC2\xA0",
                                           "\xE3\x80\x80",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "a",
                                           "Name",
                                           "http://h/s",
                                           "#"};
  // The generator's sequence is fixed by the C++ standard but the distributions' results are not,
  // so another standard library may produce other texts from the same seed.
  std::mt19937 random(20240611);  // fixed: every run tries the same texts
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Both bounds are included, so some rounds test the empty text.
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < count; ++i)
      text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    // Stops at the first disagreement and prints the text with its control characters escaped,
    // ready to become a row of kCases.
    ASSERT_EQ(parse_m3u(text), plain_parse(text)) << ::testing::PrintToString(text);
  }
}

// A list of several MiB is read in pieces at once; where it is cut must not show.
TEST(ParseM3u, AgreesWithAPlainReadingOnALargeText) {
  // The pieces make a cut matter. "Waiting" has no URL of its own, so its address or group may
  // come many lines later, and a piece ending in CR may be followed by one starting with LF, which
  // together form a single line end.
  const std::vector<std::string> pieces = {"\n#EXTINF:-1 tvg-logo=\"l\",A\nhttp://a\n",
                                           "\n#EXTINF:-1,Waiting\n",
                                           "#EXTINF:-1,B\r\n#EXTGRP:G\r\nhttp://b\r\n",
                                           "#EXTINF:-1,C\rhttp://c\r",
                                           "\r\n",
                                           "\n",
                                           "\r",
                                           "#EXTGRP:Late\n",
                                           "http://stray\n",
                                           "  #EXTINF:-1,Indented\n",
                                           "# comment\n"};
  std::mt19937 random(20240612);  // fixed: every run reads the same text
  std::string text = "\xEF\xBB\xBF#EXTM3U\n";
  while (text.size() < (size_t{9} << 20))
    text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
  const std::vector<ChannelIn> plain = plain_parse(text);
  // Guards the comparison below: two empty or very short lists would agree without proving much.
  ASSERT_GT(plain.size(), 100'000u);
  EXPECT_TRUE(parse_m3u(text) == plain);
}

// The download hands over the bytes as they came: the entries of a text that holds invalid
// UTF-8 are those of its repaired text (each invalid byte a U+FFFD), their fields valid, on one
// thread or in parts at once, with the invalid bytes in some parts only.
TEST(ParseM3u, InvalidBytesReadAsTheRepairedText) {
  // A failed ASSERT returns from this lambda alone, not from the test, so the loop that calls it
  // has to check for failure itself.
  auto expect_repaired = [](const std::string& text) {
    const std::vector<ChannelIn> read = parse_m3u(text);
    ASSERT_TRUE(read == parse_m3u(common::to_valid_utf8(text))) << ::testing::PrintToString(text);
    for (const ChannelIn& c : read) {
      EXPECT_TRUE(common::is_valid_utf8(c.name) && common::is_valid_utf8(c.url));
      // The pointers avoid copying the optionals. One dereference gives the optional, two give its
      // string, and an absent field passes.
      for (const auto* field : {&c.logo, &c.group_title, &c.tvg_id})
        EXPECT_TRUE(!*field || common::is_valid_utf8(**field));
    }
  };
  // Incomplete sequences are listed beside bytes that can complete them: \xC2 followed by \xA0
  // becomes a valid no-break space, which trimming may remove, while either byte alone is invalid.
  // Whether a byte needs repair therefore depends on its neighbours.
  const std::vector<std::string> parts = {"#EXTINF:-1",
                                          "#EXTGRP:",
                                          ",",
                                          "\"",
                                          "tvg-logo=\"",
                                          "group-title=\"",
                                          "tvg-id=\"",
                                          " ",
                                          "\n",
                                          "\r\n",
                                          "\r",
                                          "a",
                                          "http://h/",
                                          "\xFF",
                                          "\x80",
                                          "\xC3",
                                          "\xC2",
                                          "\xA0",
                                          "\xE3\x80",
                                          "\xE2\x80\xA8",
                                          "\xED\xA0\x80",
                                          "\xF4\x90\x80\x80",
                                          "\xEF\xBB\xBF",
                                          "\xC3\xA9"};
  std::mt19937 random(20240613);  // fixed: every run tries the same texts
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < count; ++i)
      text += parts[std::uniform_int_distribution<size_t>(0, parts.size() - 1)(random)];
    expect_repaired(text);
    // Ends the test at the first bad text; otherwise the remaining rounds and the large text would
    // still run and bury the first message.
    if (HasFailure()) return;
  }
  const std::vector<std::string> entries = {
      "#EXTINF:-1 tvg-id=\"i\",Bien\nhttp://h/1\n",
      "#EXTINF:-1 group-title=\"G\xFF\",A\xC3\nhttp://h/\xE2\x82\n",
      "#EXTINF:-1 tvg-logo=\"\xC2\xA0l\x80\",\xC2\xA0\xF0\x9F\n#EXTGRP:\xFF\r\nhttp://h/2 "
      "\xC2\r\n"};
  std::string large;  // several MiB, read in parts at once; the first are valid throughout
  while (large.size() < (size_t{5} << 20)) large += entries[0];
  // Mixes all three entries, so invalid bytes begin only after the first 5 MiB. The generator
  // carries on from the rounds above, so changing their number or the parts also changes this
  // text.
  while (large.size() < (size_t{9} << 20))
    large += entries[std::uniform_int_distribution<size_t>(0, entries.size() - 1)(random)];
  expect_repaired(large);
}

// The bound counts entries, not markers: a marker without its URL line is no entry, and a list
// at the bound reads whole, on one thread or in pieces.
TEST(ParseM3u, AtMostABoundOfEntries) {
  // Twelve bytes, about the least an entry can take here, so 700,000 copies come to 8,400,000
  // bytes. Having neither title nor tvg-name, each is named "Sin nombre".
  const std::string entry = "#EXTINF:,\nh\n";
  std::string small;
  // Gives ten markers but five entries: each "lost" marker is replaced by the next entry's marker,
  // and the last one meets the end of the text. A count of markers would wrongly refuse this list
  // at a bound of 5.
  for (int i = 0; i < 5; ++i) small += entry + "#EXTINF:-1,lost\n";
  std::string large;  // several MiB, so it is read in pieces
  for (int i = 0; i < 700'000; ++i) large += entry;
  // Hides the outer Case inside this test. It points to the text to avoid copying the large one,
  // and an absent entries means the parse must be refused as a whole, not cut off at the bound.
  struct Case {
    const std::string* text;
    size_t max;
    std::optional<size_t> entries;
  } cases[] = {
      {&small, 5, 5},
      {&small, 4, std::nullopt},
      {&small, 0, std::nullopt},
      {&large, 700'000, 700'000},
      {&large, 699'999, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text->size()) + " bytes, at most " + std::to_string(c.max));
    auto parsed = parse_m3u_at_most(*c.text, c.max);
    // Has to be an ASSERT: the lines below read c.entries whenever there is a parsed list, which
    // is valid only if both are present.
    ASSERT_EQ(parsed.has_value(), c.entries.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->size(), *c.entries);
    EXPECT_TRUE(*parsed == parse_m3u(*c.text));
  }
  // A bound of 0 refuses a list that has an entry, as in the third case, but an empty text stays
  // within it and gives an empty list.
  EXPECT_EQ(parse_m3u_at_most("", 0)->size(), 0u);
}

// The public free-to-air list (not in the repository: see shared/data/README.md).
TEST(ParseM3u, RealPlaylist) {
  // LUMORA_SOURCE_DIR must expand to a string literal, since it is joined to the literal beside it
  // at compile time.
  const std::filesystem::path path = LUMORA_SOURCE_DIR "/../shared/data/free-tv-playlist.m3u8";
  if (!std::filesystem::exists(path))
    GTEST_SKIP() << path << " is absent: the real playlist lives beside the repository, in "
                 << "the workspace's shared/data, and is not copied into it";
  const std::string text = testing::read_file(path);
  ASSERT_FALSE(text.empty());
  const std::vector<ChannelIn> channels = parse_m3u(text);
  // The counts and positions in this test belong to one copy of the playlist, so replacing that
  // file means updating them. An ASSERT is used because the fixed indexes below, up to 1083, need
  // a list at least that long.
  ASSERT_EQ(channels.size(), 2059u);
  EXPECT_EQ(channels[0],
            live("Kanali 7 \xE2\x93\x88", "https://fe.tring.al/delta/105/out/u/1200_1.m3u8",
                 "https://i.imgur.com/rL2v9pM.png", "Albania", "Kanali7.al"));
  EXPECT_EQ(channels[500],
            live("Acheloos", "https://acheloostv.streamings.gr/live/stream/index.m3u8",
                 "https://i.imgur.com/5SVMxcu.png", "Greece", "acheloostv.gr"));
  EXPECT_EQ(
      channels[1000],
      live("TeleCostaSmeralda",
           "https://7e1cc2454f2242afabe05cc0a2f483cd.msvdn.net/tcs_live/tcs/tcs/playlist.m3u8",
           "https://i.imgur.com/QLqkbss.png", "Italy"));
  // A line the list uses in place of a stream is still the entry's URL line.
  EXPECT_EQ(channels[1083].name, "NHK BSP4K");
  EXPECT_EQ(channels[1083].url, "[NO PUBLIC STREAM]");
  EXPECT_EQ(channels.back().name, "Le vite degli altri \xE2\x80\x93 Pluto TV");
  // Comparing the optional with plain text also fails if the group is absent, so no separate check
  // for presence is needed.
  EXPECT_EQ(channels.back().group_title, "VOD Italy");
  EXPECT_TRUE(channels.back().url.ends_with("&channel_id=channel"));
  // Counts absent fields. As blank and unclosed values are read as absent, these totals cover them
  // as well as entries that lack the attribute.
  size_t without_id = 0, without_logo = 0;
  for (const ChannelIn& c : channels) {
    EXPECT_FALSE(c.group_title == none) << c.name;
    without_id += c.tvg_id ? 0 : 1;
    without_logo += c.logo ? 0 : 1;
  }
  EXPECT_EQ(without_id, 524u);
  EXPECT_EQ(without_logo, 88u);
}

}  // namespace
}  // namespace lumora::m3u
