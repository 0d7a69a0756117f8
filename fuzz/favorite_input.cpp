// The FavoriteInput reader of add_favorite and add_history, over any JSON a page can send.
#include <string>

#include "app/command_call.hpp"
#include "commands/favorite_input_reader.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"

using namespace lumora;

namespace {

void check_item(const Result<store::FavoriteInput>& item) {
  if (!item) {
    FUZZ_CHECK(common::is_valid_utf8(item.error()));
    return;
  }
  // Texts reach the store, which wants them valid.
  for (const std::string* text : {&item->content_type, &item->ref, &item->name})
    FUZZ_CHECK(common::is_valid_utf8(*text));
  for (const auto* text : {&item->logo, &item->url, &item->group_title, &item->cover})
    FUZZ_CHECK(!*text || common::is_valid_utf8(**text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto read = json::read_json(fuzz::as_text(data, size));
  if (!read) return 0;
  check_item(commands::read_favorite_input(read->value));
  // The record as the call's argument, under both commands' keys.
  const app::CallBody body(read->value);
  const commands::Args favorite("add_favorite", body);
  check_item(commands::deserialize_favorite_input(favorite, "fav"));
  const commands::Args history("add_history", body);
  check_item(commands::deserialize_favorite_input(history, "item"));
  return 0;
}
