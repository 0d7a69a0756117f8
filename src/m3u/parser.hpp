// Reading a downloaded M3U playlist into the live channels the store saves for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "store/records.hpp"

namespace lumora::m3u {

// Any thread. The entries of text (the list's bytes as the download returns them), in the
// order of their URL lines: each "#EXTINF" line paired with the next line that is no comment,
// content type "live". Their fields are valid UTF-8: they are those of the text with each
// invalid sequence replaced by U+FFFD, though only what the entries keep is ever repaired.
// Never fails; an empty list when text holds no entry. A text of several MiB is read on up to
// four threads of its own, joined before it returns.
std::vector<store::ChannelIn> parse_m3u(std::string_view text);

// Any thread. parse_m3u, or none when text holds more than max_entries entries; the records
// are made only once they are known to fit.
std::optional<std::vector<store::ChannelIn>> parse_m3u_at_most(std::string_view text,
                                                               size_t max_entries);

}  // namespace lumora::m3u
