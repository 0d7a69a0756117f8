// The two forms of FavoriteInput and the order in which their errors are found.
#include "commands/favorite_input_reader.hpp"

#include <array>
#include <string>

namespace lumora::commands {
namespace {

constexpr std::string_view kExpected = "struct FavoriteInput";
// The 9 is part of the error text and has to follow the size of kFieldNames.
constexpr std::string_view kExpectedArray = "struct FavoriteInput with 9 elements";

// The order is a contract: an enumerator's value is its index in kFieldNames and its position in
// the array form, and both readers cast an index to Field. Index 6, for example, is GroupTitle and
// "group_title". A new field needs the same place in both lists.
enum class Field { PlaylistId, ContentType, Ref, Name, Logo, Url, GroupTitle, SeriesId, Cover };

constexpr std::array<std::string_view, 9> kFieldNames = {"playlist_id", "content_type", "ref",
                                                         "name",        "logo",         "url",
                                                         "group_title", "series_id",    "cover"};

// Fills one field from value; the reason when the value does not fit it.
Status fill_field(store::FavoriteInput& item, Field field, const Json& value) {
  // A null is refused here like any other value that is not a string.
  auto required_text = [&](std::string& out) -> Status {
    if (!value.is_string()) return Err(invalid_type_reason(value, "a string"));
    out = string_text(value);
    return Ok();
  };
  // A null empties the field, while any other value that is not a string is still an error.
  auto optional_text = [&](std::optional<std::string>& out) -> Status {
    if (value.is_null()) {
      out.reset();
      return Ok();
    }
    if (!value.is_string()) return Err(invalid_type_reason(value, "a string"));
    out = string_text(value);
    return Ok();
  };
  switch (field) {
    case Field::PlaylistId: {
      auto id = read_i64_value(value);
      if (!id) return std::move(id).take_error();
      item.playlist_id = *id;
      return Ok();
    }
    case Field::ContentType:
      return required_text(item.content_type);
    case Field::Ref:
      return required_text(item.ref);
    case Field::Name:
      return required_text(item.name);
    case Field::Logo:
      return optional_text(item.logo);
    case Field::Url:
      return optional_text(item.url);
    case Field::GroupTitle:
      return optional_text(item.group_title);
    case Field::SeriesId: {
      if (value.is_null()) {
        item.series_id.reset();
        return Ok();
      }
      auto id = read_i64_value(value);
      if (!id) return std::move(id).take_error();
      item.series_id = *id;
      return Ok();
    }
    case Field::Cover:
      return optional_text(item.cover);
  }
  return Ok();
}

// Fields are filled first and missing ones looked for afterwards, so a wrong type is reported
// ahead of a missing field. With {"ref": 5, "name": 7} the error is about name, which sorts before
// ref, and the absent playlist_id is not mentioned.
Result<store::FavoriteInput> read_by_name(const Json& object) {
  store::FavoriteInput item;
  std::array<bool, 9> filled{};
  // nlohmann keeps object members in ascending byte order of their names, the order in which
  // they are examined; a repeated name kept only its last value.
  for (auto it = object.begin(); it != object.end(); ++it) {
    // A key that matches none of the names leaves this loop without effect, so unknown members are
    // ignored.
    for (size_t i = 0; i < kFieldNames.size(); ++i) {
      if (it.key() != kFieldNames[i]) continue;
      LUMORA_TRY(fill_field(item, static_cast<Field>(i), it.value()));
      filled[i] = true;
      break;
    }
  }
  // Checked in this order, so an empty object gives "missing field `playlist_id`". The other five
  // fields may be absent and then keep what a new FavoriteInput holds.
  for (Field required : {Field::PlaylistId, Field::ContentType, Field::Ref, Field::Name}) {
    if (!filled[static_cast<size_t>(required)])
      return Err("missing field `" + std::string(kFieldNames[static_cast<size_t>(required)]) + "`");
  }
  return item;
}

// Every position has to be present, even an optional one, which is sent as null.
Result<store::FavoriteInput> read_by_position(const Json& array) {
  store::FavoriteInput item;
  for (size_t i = 0; i < kFieldNames.size(); ++i) {
    // The length is tested as each position is reached, so a bad value in an earlier one is
    // reported first. An array of two fitting values stops at i = 2 with "invalid length 2,
    // expected struct FavoriteInput with 9 elements".
    if (i >= array.size())
      return Err("invalid length " + std::to_string(i) + ", expected " +
                 std::string(kExpectedArray));
    LUMORA_TRY(fill_field(item, static_cast<Field>(i), array[i]));
  }
  // Extra elements are noticed only after all nine have fitted; eleven give "invalid length 11,
  // expected fewer elements in array".
  if (array.size() > kFieldNames.size())
    return Err("invalid length " + std::to_string(array.size()) +
               ", expected fewer elements in array");
  return item;
}

}  // namespace

Result<store::FavoriteInput> read_favorite_input(const Json& value) {
  if (value.is_object()) return read_by_name(value);
  if (value.is_array()) return read_by_position(value);
  return Err(invalid_type_reason(value, kExpected));
}

Result<store::FavoriteInput> deserialize_favorite_input(const Args& args, std::string_view key) {
  LUMORA_ASSIGN(value, args.record(key));
  auto item = read_favorite_input(*value);
  // The readers above know only the reason; the key and the command are added here.
  if (!item) return args.error(key, item.error());
  return item;
}

}  // namespace lumora::commands
