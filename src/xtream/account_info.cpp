// Account information: the reply of "/player_api.php" without an action.
#include <array>

#include "xtream/detail_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

// Asks the provider for the state of an account and turns the reply into an AccountInfo.
// fetch_account_info sends one request and hands its text to read_account_info, which parses it
// through kRespShape and then picks the fields by position, so the order in kUserInfoFields and
// the indices used there must change together. A reply without user_info gives a default
// AccountInfo, while a user_info that is neither object nor array is an error.
constexpr std::array<FieldName, 3> kUserInfoFields{{{"status"}, {"exp_date"}, {"is_trial"}}};
constexpr json::Shape kUserInfoShape{json::Shape::Keep::Record, kUserInfoFields,
                                     &json::kScalarShape};
constexpr std::array<FieldName, 1> kRespFields{{{"user_info", {}, &kUserInfoShape}}};
constexpr json::Shape kRespShape{json::Shape::Keep::Record, kRespFields};

}  // namespace

Result<AccountInfo> read_account_info(std::string_view text) {
  auto node = json::parse_node(text, kRespShape, kMaxDetailTextBytes);
  if (!node) return std::move(node).take_error();
  auto resp = read_fields(*node, kRespFields, 0);
  if (!resp) return std::move(resp).take_error();
  AccountInfo info;
  // No field is required here (the 0 above), so this pointer may be null and is tested before use.
  json::Node* user_info = (*resp)[0];
  if (!user_info || user_info->is_null()) return info;
  if (!user_info->is_object() && !user_info->is_array()) return Err(unexpected_type("user_info"));
  auto fields = read_fields(*user_info, kUserInfoFields, 0);
  if (!fields) return std::move(fields).take_error();
  auto status = opt_text_field((*fields)[0], "status");
  if (!status) return std::move(status).take_error();
  auto is_trial = opt_text_field((*fields)[2], "is_trial");
  if (!is_trial) return std::move(is_trial).take_error();
  info.status = status->value_or("");
  // Position 1 is exp_date; when the reply lacks it, the member keeps its default.
  if ((*fields)[1]) info.exp_date = read_lenient_opt_i64(*(*fields)[1]);
  // Only the text "1" marks a trial: an absent field or "0" gives false.
  info.is_trial = *is_trial == std::optional<std::string>("1");
  return info;
}

LUMORA_JSON_FIELDS(AccountInfo, status, exp_date, is_trial)

JsonText serialize_account_info(const AccountInfo& info) {
  return json_record_text(info);
}

asio::awaitable<XtreamResult<AccountInfo>> fetch_account_info(ClientPtr client,
                                                              std::string server_base,
                                                              std::string username,
                                                              std::string password) {
  std::string url =
      append_query(api_address(server_base), request_pairs(username, password, "", {}));
  auto request = xtream_single_request(std::move(client), std::move(url));
  XtreamResult<std::string> text = co_await std::move(request);
  if (!text) co_return std::move(text).take_error();
  auto info = read_account_info(*text);
  // A reply that cannot be read becomes a Provider error carrying the reader's message; a failed
  // request, above, keeps its own error.
  if (!info)
    co_return net::CommandError{"respuesta no valida: " + info.error(),
                                net::CommandErrorKind::Provider};
  co_return std::move(info).value();
}

}  // namespace lumora::xtream
