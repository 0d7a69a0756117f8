// Reading the FavoriteInput record of add_favorite ("fav") and add_history ("item") from the
// page's JSON: an object by field names or an array of the nine fields in order.
#pragma once

#include <string_view>

#include "commands/args.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "store/favorites.hpp"

namespace lumora::commands {

// Any thread. The record read from value, or the reader's reason (missing field, invalid type,
// invalid value, invalid length), without the key and the command.
Result<store::FavoriteInput> read_favorite_input(const Json& value);

// Any thread. The record under key of the call's arguments, or the invalid-argument error that
// names the key, the command and the reason.
Result<store::FavoriteInput> deserialize_favorite_input(const Args& args, std::string_view key);

}  // namespace lumora::commands
