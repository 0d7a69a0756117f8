// The M3U parser over any playlist text the download can hand it.
#include <string>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "m3u/parser.hpp"

using namespace lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The download repairs the bytes before the parser sees them.
  const std::string text = common::to_valid_utf8(fuzz::as_text(data, size));
  for (const store::ChannelIn& channel : m3u::parse_m3u(text)) {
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
