// Movie information: the info block of "get_vod_info" (shared with series), the MovieInfo
// reply, and the stream id of a stream URL.
#include <array>

#include "xtream/detail_readers.hpp"
#include "xtream/lenient.hpp"
#include "xtream/record.hpp"

namespace lumora::xtream {
namespace {

using json::kWholeShape;

// The strict texts as scalars; the lenient ones and the backdrop whole, as a list or object is
// read as text too.
constexpr std::array<FieldName, 8> kInfoFields{{{"plot"},
                                                {"cast"},
                                                {"director"},
                                                {"genre"},
                                                {"releasedate", "releaseDate", &kWholeShape},
                                                {"duration", {}, &kWholeShape},
                                                {"rating", {}, &kWholeShape},
                                                {"backdrop_path", {}, &kWholeShape}}};
// Only the address of kInfoBlockShape is needed here, so its definition can follow further down.
constexpr std::array<FieldName, 1> kVodInfoFields{{{"info", {}, &kInfoBlockShape}}};
constexpr json::Shape kVodInfoShape{json::Shape::Keep::Record, kVodInfoFields};

}  // namespace

// The scalar shape serves the entries of kInfoFields that name no shape of their own.
constexpr json::Shape kInfoBlockShape{json::Shape::Keep::Record, kInfoFields, &json::kScalarShape};

Result<std::optional<MovieInfo>> deserialize_info_obj(json::Node& value) {
  if (value.is_null()) return std::optional<MovieInfo>();
  if (!value.is_object() && !value.is_array()) return Err(unexpected_type("info"));
  // Nothing is required, so an empty object gives a MovieInfo of empty texts. An array is read by
  // position: ["P","C"] fills plot and cast. The indices below follow the order of kInfoFields, so
  // a change there must be made here too.
  auto fields = read_fields(value, kInfoFields, 0);
  if (!fields) return std::move(fields).take_error();
  MovieInfo info;
  // Entries 0 to 3, in table order. Null or absence gives "", but any other non-string, such as a
  // number as plot, fails the whole block.
  std::string* strict[] = {&info.plot, &info.cast, &info.director, &info.genre};
  for (size_t i = 0; i < 4; ++i) {
    auto text = opt_text_field((*fields)[i], kInfoFields[i].name);
    if (!text) return std::move(text).take_error();
    *strict[i] = text->value_or("");
  }
  // Entries 4 to 6. A number here becomes its text, so a rating of 7 reads as "7" and causes no
  // error.
  std::string* lenient[] = {&info.release_date, &info.duration, &info.rating};
  for (size_t i = 0; i < 3; ++i)
    if (json::Node* member = (*fields)[4 + i])
      *lenient[i] = read_lenient_opt_string(*member).value_or("");
  // Entry 7 may be a string or an array of strings; without a non-blank one the backdrop stays "".
  if (json::Node* backdrop = (*fields)[7])
    info.backdrop = read_first_nonblank_string(*backdrop).value_or("");
  return std::optional<MovieInfo>(std::move(info));
}

Result<MovieInfo> read_vod_info(std::string_view text) {
  // The node must live until the end of the function, as resp holds pointers into it.
  auto node = json::parse_node(text, kVodInfoShape, kMaxDetailTextBytes);
  if (!node) return std::move(node).take_error();
  auto resp = read_fields(*node, kVodInfoFields, 0);
  if (!resp) return std::move(resp).take_error();
  // A reply without info is no error: it gives an empty MovieInfo, as does "info": null at the
  // end.
  if (!(*resp)[0]) return MovieInfo{};
  auto info = deserialize_info_obj(*(*resp)[0]);
  if (!info) return std::move(info).take_error();
  return info->value_or(MovieInfo{});
}

JsonText serialize_movie_info(const MovieInfo& info) {
  return json_record_text(info);
}

std::optional<std::string> stream_id_from_url(std::string_view url) {
  // The query goes first, so that a slash or a point inside it cannot be taken for part of the
  // path. "/movie/u/p/123.mp4?t=a/b" becomes "/movie/u/p/123.mp4", then "123.mp4", then "123".
  std::string_view text = url.substr(0, url.find('?'));
  if (size_t slash = text.rfind('/'); slash != std::string_view::npos)
    text.remove_prefix(slash + 1);
  // Cuts at the first point, so "12.tar.gz" gives "12".
  text = text.substr(0, text.find('.'));
  // Happens when the path ends in a slash or its last part starts with a point.
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

asio::awaitable<XtreamResult<MovieInfo>> fetch_movie_info(ClientPtr client, std::string server_base,
                                                          std::string username,
                                                          std::string password,
                                                          std::string stream_id) {
  auto road = xtream_request<MovieInfo>(
      std::move(client), api_address(server_base), std::move(username), std::move(password),
      "get_vod_info", {{"vod_id", std::move(stream_id)}}, "get_vod_info", read_vod_info);
  co_return co_await std::move(road);
}

}  // namespace lumora::xtream
