// Saved addresses that move: an edit that gives a playlist's streams new addresses takes its
// favourites and history along, in the edit's own transaction.
#include <array>

#include <fmt/format.h>

#include "store/favorites.hpp"
#include "store/text.hpp"

namespace lumora::store {
namespace {

// Whether column begins with ?2. substr and length count characters alike, and = compares
// bytes, so a prefix holding "%" or "_" means only itself (LIKE would read them as patterns).
std::string begins(std::string_view column) {
  return fmt::format("substr({0}, 1, length(?2)) = ?2", column);
}

std::string moved(std::string_view column) {
  return fmt::format("CASE WHEN {1} THEN ?3 || substr({0}, length(?2) + 1) ELSE {0} END", column,
                     begins(column));
}

// Runs sql with ?1 the playlist, ?2 the old start and, when given, ?3 the new one.
Status run_with_starts(Database& db, const std::string& sql, int64_t playlist_id,
                       std::string_view from, OptText to) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::move(stmt).take_error();
  LUMORA_TRY(stmt->bind(1, playlist_id));
  LUMORA_TRY(bind_text(*stmt, 2, from));
  if (to) LUMORA_TRY(bind_text(*stmt, 3, *to));
  return stmt->run();
}

Status move_in(Database& db, std::string_view table, int64_t playlist_id, const AddressMove& move) {
  const std::string under_old =
      fmt::format("playlist_id = ?1 AND ({} OR {})", begins("url"), begins("ref"));
  // The page keeps a channel's or movie's address as its ref too: both move.
  LUMORA_TRY(run_with_starts(db,
                             fmt::format("UPDATE OR IGNORE {} SET url = {}, ref = {} WHERE {}",
                                         table, moved("url"), moved("ref"), under_old),
                             playlist_id, move.from, move.to));
  // What is still under the old start is an item also saved under the new one, which stays.
  return run_with_starts(db, fmt::format("DELETE FROM {} WHERE {}", table, under_old), playlist_id,
                         move.from, std::nullopt);
}

}  // namespace

Status db_move_saved_addresses(Database& db, int64_t playlist_id,
                               std::span<const AddressMove> moves) {
  for (const AddressMove& move : moves)
    for (std::string_view table : std::array<std::string_view, 2>{"favorites", "history"})
      LUMORA_TRY(move_in(db, table, playlist_id, move));
  return Ok();
}

}  // namespace lumora::store
