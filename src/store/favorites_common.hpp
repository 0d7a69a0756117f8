// Internal to the store: what favourites and history share (the item check and its binding).
#pragma once

#include "store/favorites.hpp"

namespace lumora::store {

// Refuses an item its list could not read back: channels and movies need url, series need
// series_id.
Status check_listable(const FavoriteInput& item);
// Binds the nine fields of item to ?1..?9 in declaration order.
Status bind_favorite_input(Statement& stmt, const FavoriteInput& item);

}  // namespace lumora::store
