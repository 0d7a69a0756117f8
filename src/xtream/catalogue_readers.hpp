// The live list read from a whole text in memory, as the fetcher reads it while it arrives; for
// the benchmark that weighs the reading on its own.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.hpp"
#include "store/records.hpp"
#include "xtream/list_request.hpp"

namespace lumora::xtream {

// Any thread. The entries of a "get_live_streams" body, or the fault of an unreadable body.
Result<ListRead<store::ChannelIn>> read_live_streams(
    std::string_view text, const std::unordered_map<std::string, std::string>& categories,
    std::string_view server_base, std::string_view username, std::string_view password);

}  // namespace lumora::xtream
