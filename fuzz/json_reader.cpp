// The reader of outside JSON (page messages, the driver's lines): anything nlohmann reads, it
// reads the same; depth is cut where the limit says; a root member's text reads back as its value.
#include <string>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"

using namespace lumora;

namespace {

int depth_of(const Json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
  return deepest + 1;
}

void check_strings(const Json& value) {
  if (value.is_string()) FUZZ_CHECK(common::is_valid_utf8(value.get_ref<const std::string&>()));
  if (value.is_object())
    for (auto it = value.begin(); it != value.end(); ++it)
      FUZZ_CHECK(common::is_valid_utf8(it.key()));
  if (value.is_structured())
    for (const auto& item : value) check_strings(item);
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto read = json::read_json(text);
  if (!read) return 0;
  check_strings(read->value);  // strict dump would throw on invalid UTF-8
  (void)to_json_text(read->value);

  for (const json::JsonMember& member : read->members) {
    FUZZ_CHECK(member.text.data() >= text.data() &&
               member.text.data() + member.text.size() <= text.data() + text.size());
    // A cut member's text was passed over unread: alone, nearer the root, it may not read.
    if (!member.cut) FUZZ_CHECK(json::read_json(member.text).ok());
  }
  if (read->value.is_object()) {
    for (auto it = read->value.begin(); it != read->value.end(); ++it) {
      const json::JsonMember* member = read->member(it.key());
      FUZZ_CHECK(member != nullptr);
      if (member->cut) continue;
      auto again = json::read_json(member->text);
      FUZZ_CHECK(again.ok() && dump(again->value) == dump(it.value()));
    }
  }

  const bool clean = !read->too_deep && !read->unreadable_number;
  if (clean) {
    FUZZ_CHECK(depth_of(read->value) <= json::kMaxJsonDepth);
    Json theirs = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!theirs.is_discarded()) FUZZ_CHECK(dump(theirs) == dump(read->value));
  }

  // A small limit: the cut is reported exactly when the text nests deeper than it.
  auto shallow = json::read_json(text, 3);
  FUZZ_CHECK(shallow.ok());
  if (clean) FUZZ_CHECK(shallow->too_deep.has_value() == (depth_of(read->value) > 3));
  return 0;
}
