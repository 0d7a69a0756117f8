// The Xtream record readers over any body: the live list, the account, movie, series and
// programme-guide replies, and the record rules on their own.
#include <array>
#include <string>
#include <unordered_map>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/body_text.hpp"
#include "xtream/catalogue_readers.hpp"
#include "xtream/detail_readers.hpp"
#include "xtream/record.hpp"
#include "xtream/xtream.hpp"

using namespace lumora;

namespace {

// Faults go to the log: texts and member names of ours, never bytes of the body.
template <class R>
void check_fault(const R& result) {
  if (result.ok()) return;
  for (char c : result.error()) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
}

// What goes to the page must read back as JSON.
void check_reply(const JsonText& text) {
  FUZZ_CHECK(Json::accept(text.str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = json::body_text(fuzz::as_text(data, size));
  const std::unordered_map<std::string, std::string> categories = {{"1", "Noticias"},
                                                                   {"2", "Deportes"}};
  constexpr std::string_view base = "http://127.0.0.1:8080";

  auto live = xtream::read_live_streams(text, categories, base, "user", "pass");
  check_fault(live);
  if (live) {
    for (const auto& channel : live->entries) {
      FUZZ_CHECK(common::is_valid_utf8(channel.name) && common::is_valid_utf8(channel.url));
      (void)xtream::stream_id_from_url(channel.url);
    }
  }

  auto account = xtream::read_account_info(text);
  check_fault(account);
  if (account) check_reply(xtream::serialize_account_info(*account));

  auto movie = xtream::read_vod_info(text);
  check_fault(movie);
  if (movie) check_reply(xtream::serialize_movie_info(*movie));

  auto series = xtream::read_series_info(text, base, "user", "pass");
  check_fault(series);
  if (series) check_reply(xtream::serialize_series_episodes(*series));

  auto epg = xtream::read_short_epg(text);
  check_fault(epg);
  if (epg) {
    check_reply(xtream::serialize_epg(*epg));
    for (const auto& entry : *epg)
      FUZZ_CHECK(common::is_valid_utf8(entry.title) && common::is_valid_utf8(entry.description));
  }

  // The record rules on a record of three members, one of them with an alias.
  if (auto node = json::parse_node(text)) {
    static constexpr std::array<xtream::FieldName, 3> kFields{
        {{"stream_id", "id"}, {"name"}, {"stream_icon"}}};
    auto fields = xtream::read_fields(*node, kFields, 1);
    check_fault(fields);
    if (fields) {
      FUZZ_CHECK((*fields)[0] != nullptr);
      check_fault(xtream::text_field((*fields)[1], "name"));
      check_fault(xtream::opt_text_field((*fields)[2], "stream_icon"));
    }
  }
  (void)xtream::stream_id_from_url(text);
  return 0;
}
