// Reading a downloaded M3U playlist into the live channels the store saves for it.
#pragma once

#include <string_view>
#include <vector>

#include "store/records.hpp"

namespace lumora::m3u {

// Any thread. The entries of text (valid UTF-8, as the download returns it), in the order of
// their URL lines: each "#EXTINF" line paired with the next line that is no comment, content
// type "live". Never fails; an empty list when text holds no entry. A text of several MiB is
// read on up to four threads of its own, joined before it returns.
std::vector<store::ChannelIn> parse_m3u(std::string_view text);

}  // namespace lumora::m3u
