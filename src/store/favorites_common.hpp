// Internal to the store: what favourites and history share (the item check and its binding).
#pragma once

#include <string>
#include <string_view>

#include "store/favorites.hpp"

namespace lumora::store {

// Refuses an item its list could not read back: channels and movies need url, series need
// series_id.
Status check_listable(const FavoriteInput& item);
// Binds the nine fields of item to ?1..?9 in declaration order.
Status bind_favorite_input(Statement& stmt, const FavoriteInput& item);

// The catalogue row a saved entry (the table aliased saved) lists with: the lowest id among its
// playlist's rows of the same address, or of the same series id. A playlist may list one
// address many times; the entry is still one item of its list, and counts once against a limit.
// Each is one seek of idx_channels_url or idx_series_key, whose first entry of a run is that row.
std::string catalogue_channel_join(std::string_view saved);
std::string catalogue_series_join(std::string_view saved);

}  // namespace lumora::store
