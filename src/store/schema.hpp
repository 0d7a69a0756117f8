// Schema steps of iptv.db and the version number that picks them at start.
#pragma once

#include <cstdint>

#include "common/result.hpp"
#include "store/database.hpp"

namespace lumora::store {

// The schema version this build writes and reads.
inline constexpr int64_t kSchemaVersion = 3;

// Caller's thread, before the connection is shared. Step 1: the tables and their first indexes,
// then version 1. Returns SQLite's message of the first failing statement.
Status db_create_schema_v1(Database& db);
// Caller's thread, before the connection is shared. Step 2: the trigram search tables, their
// triggers and the sort and order indexes, rebuilt from the stored rows, then version 2.
Status db_migrate_v2_fts(Database& db);
// Caller's thread, before the connection is shared. Step 3: the index the category lists read
// (type, playlist, group title), then version 3.
Status db_migrate_v3_categories(Database& db);
// Caller's thread, before the connection is shared. The page index of a file written before it
// covered the list's columns is built again as it is now, and the order index a deep page skips
// on is added where it is missing; the version stays (older builds read the file as before, and
// keep both indexes in step). Nothing when the file has them.
Status db_complete_page_indexes(Database& db);
// Caller's thread, before the connection is shared. The indexes the favourite and history lists
// find a saved entry's catalogue row by (playlist and address, playlist and series id), built
// where they are missing; the version stays, as for the page indexes. Nothing when the file has
// them.
Status db_complete_lookup_indexes(Database& db);
// Caller's thread. Sets the user_version pragma to version.
Status set_schema_version(Database& db, int64_t version);
// Caller's thread. The user_version pragma (0 in a new file).
Result<int64_t> read_schema_version(Database& db);
// Caller's thread, before the connection is shared. Brings the file to kSchemaVersion: each
// step above the stored version in turn (1, 2, 3), then db_complete_page_indexes and
// db_complete_lookup_indexes; a newer file is refused with the start-up message naming its
// version.
Status db_migrate_schema(Database& db);

}  // namespace lumora::store
