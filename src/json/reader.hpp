// Reading JSON that comes from outside the program (a page's message, a line of the headless
// driver) so that every message whose id can be read can be answered: nesting is cut at a fixed
// depth before anything deep is built, lone surrogates and invalid UTF-8 in strings read as
// U+FFFD (as the store repairs text), and a number out of range is marked where it stands
// instead of failing the whole text. Anything else reads exactly as nlohmann::json reads it; the
// numbers and strings by json/scalars.hpp, the grammar the list reader shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "json/scalars.hpp"

namespace lumora::json {

// kMaxJsonDepth: deeper than any real argument; shallow enough that nothing copying or writing
// a value can run out of stack.

// The place of a value: object keys and array indices (in decimal) from the root.
using JsonPath = std::vector<std::string>;

// One member of a root object as sent.
struct JsonMember {
  std::string key;
  std::string_view text;  // a view into the text read
  bool cut = false;       // some part of it nested too deep
};

struct JsonRead {
  Json value;  // what was read; a part nested too deep and a number out of range are null here
  std::optional<JsonPath> too_deep;           // the first part cut for nesting too deep
  std::optional<JsonPath> unreadable_number;  // the first number out of range
  std::vector<JsonMember> members;            // of a root object, in order

  // The root member key as sent (the last one when given twice), or null.
  const JsonMember* member(std::string_view key) const;
};

// Any thread. The value of text read as above, or why text is not JSON at all.
Result<JsonRead> read_json(std::string_view text, int max_depth = kMaxJsonDepth);

// "JSON nested deeper than <max_depth> levels": the reply to a message cut for its depth.
std::string too_deep_error(int max_depth = kMaxJsonDepth);

}  // namespace lumora::json
