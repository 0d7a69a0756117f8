// The lenient field readers: the decimal text rule against the standard library's, and each
// streaming reader against its value twin, which must follow the same rules.
#include <charconv>
#include <string>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/body_text.hpp"
#include "json/node.hpp"
#include "xtream/lenient.hpp"

using namespace lumora;

namespace {

// Works out the expected answer independently, first the shape by hand and then the range through
// from_chars, and demands the same verdict and value from the parser.
void check_decimal(std::string_view text) {
  auto ours = xtream::parse_decimal_i64(text);
  // The rule: an optional sign, then ASCII digits only.
  std::string_view digits = text;
  bool plus = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    plus = digits[0] == '+';
    digits.remove_prefix(1);
  }
  // Empty text and a lone sign have no digits left, so they must be refused.
  bool shape = !digits.empty();
  for (char c : digits) shape = shape && c >= '0' && c <= '9';
  if (!shape) {
    FUZZ_CHECK(!ours.ok());
    return;
  }
  // from_chars takes a minus but no plus, so "+42" goes in as "42" and "-42" whole. The shape
  // check has to come first: "+-5" would otherwise lose its plus and read as -5.
  std::string_view plain = plus ? text.substr(1) : text;
  int64_t value = 0;
  auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // With the shape settled, what fails here is a number outside int64_t, such as
  // 9223372036854775808.
  if (error == std::errc() && end == plain.data() + plain.size()) {
    FUZZ_CHECK(ours.ok() && *ours == value);
  } else {
    FUZZ_CHECK(!ours.ok());
  }
}

// Compares the readers on this node, then on its children while budget lasts. Each visit converts
// its whole subtree to Json again, so the budget also limits repeated work.
void visit(const json::Node& node, int budget) {
  const Json value = json::to_json(node);
  FUZZ_CHECK(xtream::read_lenient_opt_i64(node) == xtream::lenient_opt_i64_from_value(value));
  FUZZ_CHECK(xtream::read_lenient_opt_string(node) == xtream::lenient_opt_string_from_value(value));
  auto id = xtream::read_lenient_id(node);
  // An id that reads must equal the optional reader's number; a refused id proves nothing about
  // the other.
  if (id) FUZZ_CHECK(xtream::read_lenient_opt_i64(node) == *id);
  auto first = xtream::read_first_nonblank_string(node);
  if (first) FUZZ_CHECK(!xtream::is_blank(*first));
  (void)xtream::lenient_string_from_value(value);
  if (node.is_string()) check_decimal(node.text);
  if (budget <= 0) return;
  for (const auto& item : node.items) visit(item, budget - 1);
  for (const auto& member : node.members) visit(member.value, budget - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  check_decimal(bytes);
  (void)xtream::is_blank(bytes);
  // The parser gets the repaired text, while check_decimal above gets the raw bytes. A budget of 3
  // covers the root and three levels below it.
  if (auto node = json::parse_node(json::body_text(bytes))) visit(*node, 3);
  return 0;
}
