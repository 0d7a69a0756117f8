// Everything the command layer calls of the catalogue store.
#pragma once

#include "store/browse.hpp"
#include "store/database.hpp"
#include "store/favorites.hpp"
#include "store/password_vault.hpp"
#include "store/playlists.hpp"
#include "store/records.hpp"
#include "store/rows.hpp"
#include "store/schema.hpp"
#include "store/settings.hpp"
#include "store/transaction.hpp"
#include "store/vault.hpp"
