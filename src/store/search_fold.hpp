// Internal to the store: the SQL function behind short searches, which the trigram index cannot
// answer, folding letters exactly as that index does.
#pragma once

#include "common/result.hpp"

struct sqlite3;

namespace lumora::store {

// Connection set-up, on the thread that opens it. Registers search_contains(name, text) on db:
// 1 when text occurs in name once both are folded the way FTS5's trigram tokenizer folds them
// (Unicode case folding, diacritics kept), 0 when it does not, NULL when either is NULL. Bytes
// are compared after folding, so a NUL in either text is an ordinary character.
Status register_search_functions(sqlite3* db);

}  // namespace lumora::store
