// Key/value settings of iptv.db (the one key in use is "proxy").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "store/database.hpp"

namespace lumora::store {

// DbState held. The value stored under key, or none when it was never written.
Result<std::optional<std::string>> db_get_setting(Database& db, std::string_view key);
// DbState held. Stores value under key, replacing an older value.
Status db_set_setting(Database& db, std::string_view key, std::string_view value);

}  // namespace lumora::store
