// Internal to the store: text is written valid UTF-8, so what the page sends back (repaired)
// still compares equal to what is stored.
#pragma once

#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "store/database.hpp"

namespace lumora::store {

// text itself when it is valid UTF-8; otherwise its lossy repair, kept in scratch.
inline std::string_view valid_text(std::string_view text, std::string& scratch) {
  if (common::is_valid_utf8(text)) return text;
  scratch = common::to_valid_utf8(text);
  return scratch;
}

inline OptText valid_text(OptText text, std::string& scratch) {
  if (!text) return std::nullopt;
  return valid_text(*text, scratch);
}

// Binds text made valid; the statement keeps its own copy of the value.
inline Status bind_text(Statement& stmt, int index, OptText text) {
  std::string scratch;
  return stmt.bind(index, valid_text(text, scratch));
}

inline Status bind_text(Statement& stmt, int index, std::string_view text) {
  std::string scratch;
  return stmt.bind(index, valid_text(text, scratch));
}

inline Status bind_text(Statement& stmt, int index, const std::string& text) {
  return bind_text(stmt, index, std::string_view(text));
}

inline OptText opt_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace lumora::store
