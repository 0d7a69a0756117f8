// check_xtream_auth: a reply whose user_info carries auth 0 rejects the credentials.
#include "xtream/request.hpp"

#include "common/utf8.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

constexpr std::array<FieldName, 1> kProbeFields{{{"user_info"}}};
constexpr std::array<FieldName, 1> kUserAuthFields{{{"auth"}}};

}  // namespace

bool check_xtream_auth(std::string_view text) {
  size_t at = 0;
  while (size_t length = common::white_space_length(text, at)) at += length;
  if (at >= text.size() || text[at] != '{') return false;
  auto node = json::parse_node(text);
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
