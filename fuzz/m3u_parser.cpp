// The M3U parser over any playlist text the download can hand it.
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "m3u/parser.hpp"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The download hands over the bytes as they came; the entries are those of the repaired text.
  const std::string text(fuzz::as_text(data, size));
  const std::vector<store::ChannelIn> channels = m3u::parse_m3u(text);
  const std::vector<store::ChannelIn> repaired = m3u::parse_m3u(common::to_valid_utf8(text));
  FUZZ_CHECK(channels.size() == repaired.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    const store::ChannelIn& a = channels[i];
    const store::ChannelIn& b = repaired[i];
    FUZZ_CHECK(a.name == b.name && a.url == b.url && a.logo == b.logo &&
               a.group_title == b.group_title && a.tvg_id == b.tvg_id);
  }
  for (const store::ChannelIn& channel : channels) {
    // A name always (tvg-name or "Sin nombre" stand in), a URL line, trimmed, valid text.
    FUZZ_CHECK(!channel.name.empty() && !channel.url.empty());
    FUZZ_CHECK(common::trim_unicode(channel.name) == channel.name);
    FUZZ_CHECK(common::trim_unicode(channel.url) == channel.url);
    FUZZ_CHECK(common::is_valid_utf8(channel.name) && common::is_valid_utf8(channel.url));
    FUZZ_CHECK(channel.content_type == "live");
    for (const auto* field : {&channel.logo, &channel.group_title, &channel.tvg_id})
      FUZZ_CHECK(!*field || common::is_valid_utf8(**field));
  }
  return 0;
}
