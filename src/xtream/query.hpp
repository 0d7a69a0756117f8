// The texts the client puts into addresses: the request query (form encoding) and the user
// name and password as path segments of stream URLs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::xtream {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Any thread. text in application/x-www-form-urlencoded form: letters, digits and "*-._" as
// they are, space as "+", every other byte as %XX (upper-case hex).
std::string form_urlencode(std::string_view text);

// Any thread. address with pairs appended to its query ("&" after a query it already has),
// before any fragment.
std::string append_query(std::string_view address, const QueryPairs& pairs);

// Any thread. The query pairs of one request: username, password, action (unless empty), then
// extras in order.
QueryPairs request_pairs(std::string_view username, std::string_view password,
                         std::string_view action, const QueryPairs& extras);

// Any thread. text for one path segment of a stream URL: ASCII letters, digits and "-._~" as
// they are, every other byte as %XX (upper-case hex).
std::string encode_path_segment(std::string_view text);

}  // namespace lumora::xtream
