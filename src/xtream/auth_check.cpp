// check_xtream_auth: a reply whose user_info carries auth 0 rejects the credentials.
#include "xtream/request.hpp"

#include <limits>

#include "common/utf8.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

// Only user_info's auth is kept: a reply of millions of entries costs no tree to check.
constexpr std::array<FieldName, 1> kUserAuthFields{{{"auth"}}};
constexpr json::Shape kUserAuthShape{json::Shape::Keep::Record, kUserAuthFields,
                                     &json::kScalarShape};
constexpr std::array<FieldName, 1> kProbeFields{{{"user_info", {}, &kUserAuthShape}}};
constexpr json::Shape kProbeShape{json::Shape::Keep::Record, kProbeFields};
// The one text kept is auth, whatever its length, as the check has always read it.
constexpr size_t kNoTextBound = std::numeric_limits<size_t>::max();

}  // namespace

bool check_xtream_auth(std::string_view text) {
  size_t at = 0;
  while (size_t length = common::white_space_length(text, at)) at += length;
  if (at >= text.size() || text[at] != '{') return false;
  auto node = json::parse_node(text, kProbeShape, kNoTextBound);
  if (!node) return false;
  auto probe = read_fields(*node, kProbeFields, 1);
  if (!probe) return false;
  json::Node* user_info = (*probe)[0];
  if (!user_info->is_object() && !user_info->is_array()) return false;
  auto auth = read_fields(*user_info, kUserAuthFields, 0);
  if (!auth || !(*auth)[0]) return false;
  auto value = read_lenient_opt_i64(*(*auth)[0]);
  return value && *value == 0;
}

}  // namespace lumora::xtream
