// Favourites and history: saved copies, matching the catalogue again, upserts and limits.
#include <algorithm>

#include <fmt/format.h>

#include "store_fixture.hpp"

namespace lumora::store::testing {
namespace {

// Checks that favourites and history are saved copies which outlive the catalogue they came from.
// The tests save items, change the catalogue or save again, and read the lists back. A saved item
// is identified by its playlist, type and ref; while a catalogue row matches, the list shows that
// row's id, and otherwise the saved row's own id made negative. Favourites are replaced when added
// again, while history keeps its row. Tests that depend on order write created_at or watched_at
// themselves after saving, so that the clock does not decide it.
class FavoritesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    pl_ = add_playlist("p");
  }
  // For a channel the address is both the ref, which identifies the item, and the url, which its
  // list shows. The logo is made from the name, so a changed name brings a changed logo.
  FavoriteInput channel_item(const std::string& url, const std::string& name,
                             const std::string& type = "live") {
    return FavoriteInput{pl_, type, url, name, "logo-" + name, url, "grupo"};
  }
  // A series has its number twice, as the text of ref and as series_id, and no url. The cover
  // address fills both logo and cover.
  FavoriteInput series_item(int64_t series_id, const std::string& name) {
    return FavoriteInput{pl_,     "series",    std::to_string(series_id),
                         name,    "cover-url", std::nullopt,
                         "grupo", series_id,   "cover-url"};
  }
  int64_t channel_id(const std::string& url) {
    return scalar("SELECT id FROM channels WHERE url = '" + url + "'");
  }
  int64_t pl_ = 0;
};

TEST_F(FavoritesTest, VanishedChannelListsWithItsSavedCopyAndComesBack) {
  ASSERT_OK(db_replace_playlist_contents(
      db(), pl_, {ChannelIn{"Canal", "http://s/1", "l", "g", "tvg.1", "live"}}, {}));
  // The item is saved under another name than the channel's, so the list shows which of the two it
  // took.
  ASSERT_OK(db_add_favorite(db(), channel_item("http://s/1", "Guardado")));
  int64_t fav_id = scalar("SELECT id FROM favorites");

  auto listed = db_list_favorite_channels(db(), "live", pl_);
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, channel_id("http://s/1"));
  EXPECT_EQ((*listed)[0].tvg_id, "tvg.1");
  EXPECT_EQ((*listed)[0].name, "Guardado");  // the saved copy, not the catalogue's

  // Replaces the whole catalogue of the playlist by one without the saved address; the favourite
  // itself must stay.
  ASSERT_OK(db_replace_playlist_contents(db(), pl_, {live("Otro", "http://s/2")}, {}));
  listed = db_list_favorite_channels(db(), "live", pl_);
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  // With no channel to match, the id is the favourite's own with a minus sign, so it cannot be
  // taken for a positive channel id. tvg_id is null because the saved item holds none.
  EXPECT_EQ(channel_rows_response(*listed),
            R"([{"id":)" + std::to_string(-fav_id) + R"(,"playlist_id":)" + std::to_string(pl_) +
                R"(,"name":"Guardado","url":"http://s/1","logo":"logo-Guardado",)"
                R"("group_title":"grupo","tvg_id":null,"content_type":"live"}])");

  // The address returns as a new catalogue row with another tvg_id; reading "tvg.new" shows that
  // the value is looked up at listing time and not kept from before.
  ASSERT_OK(db_replace_playlist_contents(
      db(), pl_, {ChannelIn{"Canal", "http://s/1", "l", "g", "tvg.new", "live"}}, {}));
  listed = db_list_favorite_channels(db(), "live", pl_);
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, channel_id("http://s/1"));
  EXPECT_EQ((*listed)[0].tvg_id, "tvg.new");
}

TEST_F(FavoritesTest, VanishedSeriesListsWithANegativeId) {
  ASSERT_OK(db_replace_playlist_contents(db(), pl_, {}, {series(77, "Serie")}));
  ASSERT_OK(db_add_favorite(db(), series_item(77, "Serie")));
  ASSERT_OK(db_add_history(db(), series_item(77, "Serie")));
  // Favourites and history number their rows separately, and each list must negate the id from its
  // own table.
  int64_t fav_id = scalar("SELECT id FROM favorites");
  int64_t history_id = scalar("SELECT id FROM history");
  auto listed = db_list_favorite_series(db(), pl_);
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, scalar("SELECT id FROM series"));

  ASSERT_OK(db_replace_playlist_contents(db(), pl_, {}, {}));
  listed = db_list_favorite_series(db(), std::nullopt);
  ASSERT_OK(listed);
  EXPECT_EQ(series_rows_response(*listed),
            R"([{"id":)" + std::to_string(-fav_id) + R"(,"playlist_id":)" + std::to_string(pl_) +
                R"(,"series_id":77,"name":"Serie","cover":"cover-url","group_title":"grupo"}])");
  auto watched = db_list_history_series(db(), pl_, kHistoryListLimit);
  ASSERT_OK(watched);
  ASSERT_EQ(watched->size(), 1u);
  EXPECT_EQ((*watched)[0].id, -history_id);
}

// A playlist that lists one address several times (the real free-to-air list has 18 addresses
// shared by 45 entries) and one series id twice: each saved item is one row of its list, with the
// lowest catalogue id of its address and that channel's tvg_id, and counts once against a limit.
// Another playlist's channel of the same address, and its series of the same id, stored first
// and so with lower ids, are not its catalogue rows.
TEST_F(FavoritesTest, AnAddressListedManyTimesListsItsSavedItemOnce) {
  int64_t other_playlist = add_playlist("other");
  ASSERT_OK(db_replace_playlist_contents(db(), other_playlist, {live("Elsewhere", "shared")},
                                         {series(77, "Serie elsewhere")}));
  ASSERT_OK(db_replace_playlist_contents(
      db(), pl_,
      {ChannelIn{"Canal 2", "shared", "l2", "Costa Rica", "tvg.first", "live"},
       ChannelIn{"Canal 4", "shared", "l4", "Costa Rica", "tvg.second", "live"},
       ChannelIn{"Canal 6", "shared", "l6", "Costa Rica", "tvg.third", "live"},
       live("Twice A", "twice"), live("Twice B", "twice"), live("Alone", "alone")},
      {series(77, "Serie"), series(77, "Serie (again)")}));
  auto lowest = [&](const std::string& url) {
    return scalar("SELECT min(id) FROM channels WHERE playlist_id = " + std::to_string(pl_) +
                  " AND url = '" + url + "'");
  };
  const int64_t shared = lowest("shared"), twice = lowest("twice"), alone = lowest("alone");
  const int64_t serie =
      scalar("SELECT min(id) FROM series WHERE playlist_id = " + std::to_string(pl_));
  // Makes sure that the lowest series id in the store belongs to the other playlist; otherwise a
  // match that ignored the playlist could pass unseen.
  ASSERT_GT(serie, scalar("SELECT min(id) FROM series"));

  // Saved newest first: "Canal 4" (one of the shared address), then "twice", then "alone".
  for (const char* url : {"alone", "twice", "shared"}) {
    // Wrapping "shared" in std::string makes this a comparison of text; two const char pointers
    // would compare addresses.
    ASSERT_OK(
        db_add_favorite(db(), channel_item(url, url == std::string("shared") ? "Canal 4" : url)));
    ASSERT_OK(db_add_history(db(), channel_item(url, url)));
  }
  ASSERT_OK(db_add_favorite(db(), series_item(77, "Serie")));
  ASSERT_OK(db_add_history(db(), series_item(77, "Serie")));
  // Saves in quick succession could get equal times, so fixed ones set the order. The series fall
  // under ELSE with 300 like "shared", which does no harm because they are in lists of their own.
  exec(
      "UPDATE favorites SET created_at = CASE ref WHEN 'alone' THEN 100 WHEN 'twice' THEN 200 "
      "ELSE 300 END; UPDATE history SET watched_at = CASE ref WHEN 'alone' THEN 100 "
      "WHEN 'twice' THEN 200 ELSE 300 END;");

  // Takes both channel and series results. A failed one is reported with ADD_FAILURE, because the
  // fatal ASSERT macros cannot be used in a function that returns a value.
  auto ids = [](const auto& rows) {
    std::vector<int64_t> out;
    if (rows.ok())
      for (const auto& row : *rows) out.push_back(row.id);
    else
      ADD_FAILURE() << rows.error();
    return out;
  };
  using Ids = std::vector<int64_t>;
  // If the limit of 2 counted catalogue rows after the match, the three channels of "shared" would
  // use it up; expecting shared and twice shows that saved entries are counted.
  struct Case {
    const char* label;
    Ids listed, expected;
  } cases[] = {
      {"favourite channels", ids(db_list_favorite_channels(db(), "live", pl_)),
       Ids{shared, twice, alone}},
      {"favourite channels of every playlist",
       ids(db_list_favorite_channels(db(), "live", std::nullopt)), Ids{shared, twice, alone}},
      {"watched channels", ids(db_list_history_channels(db(), "live", pl_, kHistoryListLimit)),
       Ids{shared, twice, alone}},
      {"the limit counts entries", ids(db_list_history_channels(db(), "live", std::nullopt, 2)),
       Ids{shared, twice}},
      {"favourite series", ids(db_list_favorite_series(db(), pl_)), Ids{serie}},
      {"watched series", ids(db_list_history_series(db(), std::nullopt, kHistoryListLimit)),
       Ids{serie}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.listed, c.expected);
  }

  auto favourites = db_list_favorite_channels(db(), "live", pl_);
  ASSERT_OK(favourites);
  ASSERT_FALSE(favourites->empty());
  EXPECT_EQ(favourites->front().name, "Canal 4");      // the saved copy
  EXPECT_EQ(favourites->front().tvg_id, "tvg.first");  // the row whose id it carries
  // A favourite is its address: one key, which every channel of the address shows.
  auto keys = db_favorite_keys(db(), pl_);
  ASSERT_OK(keys);
  std::sort(keys->begin(), keys->end());
  EXPECT_EQ(*keys,
            (std::vector<std::string>{"live:alone", "live:shared", "live:twice", "series:77"}));
}

TEST_F(FavoritesTest, AddingAgainReplacesRemoveAndKeys) {
  ASSERT_OK(db_add_favorite(db(), channel_item("u1", "one")));
  int64_t first_id = scalar("SELECT id FROM favorites");
  ASSERT_OK(db_add_favorite(db(), channel_item("u1", "renamed")));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM favorites"), 1);
  // There is still one row, but with a new id, so an id kept from before the second add no longer
  // names the favourite.
  EXPECT_NE(scalar("SELECT id FROM favorites"), first_id);

  int64_t other = add_playlist("other");
  FavoriteInput elsewhere = channel_item("u1", "same key");
  elsewhere.playlist_id = other;
  ASSERT_OK(db_add_favorite(db(), elsewhere));
  ASSERT_OK(db_add_favorite(db(), series_item(5, "s")));

  auto keys = db_favorite_keys(db(), std::nullopt);
  ASSERT_OK(keys);
  std::sort(keys->begin(), keys->end());
  // A key holds type and ref but no playlist, so the same address saved in two playlists gives
  // "live:u1" twice when no playlist is asked for.
  EXPECT_EQ(*keys, (std::vector<std::string>{"live:u1", "live:u1", "series:5"}));
  keys = db_favorite_keys(db(), other);
  ASSERT_OK(keys);
  EXPECT_EQ(*keys, (std::vector<std::string>{"live:u1"}));

  ASSERT_OK(db_remove_favorite(db(), pl_, "live", "u1"));
  // Removing something that is not saved succeeds and changes nothing, so of the three rows just
  // the one removed above is missing.
  ASSERT_OK(db_remove_favorite(db(), pl_, "live", "never there"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM favorites"), 2);
}

TEST_F(FavoritesTest, ItemsTheirListCannotShowAreRefused) {
  // The third item has "5" as its ref and is still refused: the number is not taken from the text.
  // The last one has a url, so it passes that check and is stopped by the foreign key on the
  // playlist.
  struct Case {
    const char* label;
    FavoriteInput item;
    std::string error;
  } cases[] = {
      {"live without url", FavoriteInput{pl_, "live", "r", "n"}, "a live entry needs its url"},
      {"movie without url", FavoriteInput{pl_, "movie", "r", "n"}, "a movie entry needs its url"},
      {"series without id", FavoriteInput{pl_, "series", "5", "n"},
       "a series entry needs its series_id"},
      {"unknown playlist", FavoriteInput{pl_ + 100, "live", "r", "n", std::nullopt, "r"},
       "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Status favorite = db_add_favorite(db(), c.item);
    ASSERT_FALSE(favorite.ok());
    EXPECT_EQ(favorite.error(), c.error);
    Status history = db_add_history(db(), c.item);
    ASSERT_FALSE(history.ok());
    EXPECT_EQ(history.error(), c.error);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM favorites"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM history"), 0);
  // Every list still answers.
  for (const char* type : {"live", "movie"}) {
    EXPECT_TRUE(db_list_favorite_channels(db(), type, std::nullopt).ok());
    EXPECT_TRUE(db_list_history_channels(db(), type, std::nullopt, kHistoryListLimit).ok());
  }
}

TEST_F(FavoritesTest, WatchingAgainKeepsTheRowAndTakesTheNewValues) {
  ASSERT_OK(db_add_history(db(), channel_item("m1", "Película", "movie")));
  int64_t id = scalar("SELECT id FROM history");
  // An old time, so that the new one is greater even if both saves fall close together.
  exec("UPDATE history SET watched_at = 1000");
  FavoriteInput again = channel_item("m1", "Película (HD)", "movie");
  again.logo = "new-logo";
  // The missing group must overwrite the saved one; an upsert that kept old values for missing
  // ones would still show "grupo".
  again.group_title = std::nullopt;
  ASSERT_OK(db_add_history(db(), again));

  EXPECT_EQ(scalar("SELECT COUNT(*) FROM history"), 1);
  // Unlike a favourite, a history entry keeps its id when saved again.
  EXPECT_EQ(scalar("SELECT id FROM history"), id);
  EXPECT_GT(scalar("SELECT watched_at FROM history"), 1000);
  auto listed = db_list_history_channels(db(), "movie", pl_, kHistoryListLimit);
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "Película (HD)");
  EXPECT_EQ((*listed)[0].logo, "new-logo");
  EXPECT_EQ((*listed)[0].group_title, std::nullopt);
}

TEST_F(FavoritesTest, HistoryListsTheLatestUpToTheLimitAndKeepsTheRest) {
  for (int i = 0; i < 250; ++i)
    ASSERT_OK(db_add_history(db(), channel_item(fmt::format("u{}", i), "n")));
  ASSERT_OK(db_add_history(db(), channel_item("movie", "n", "movie")));
  // Distinct times, newest for the highest number.
  exec(
      "UPDATE history SET watched_at = 10000 + CAST(substr(ref, 2) AS INTEGER) "
      "WHERE content_type = 'live'");
  auto listed = db_list_history_channels(db(), "live", std::nullopt, kHistoryListLimit);
  ASSERT_OK(listed);
  // u249 has the time 10249 and u50 has 10050, so the latest 200 run from one to the other. The
  // limit cuts the list but deletes nothing: with the 50 older entries and the movie the table
  // still has 251 rows.
  ASSERT_EQ(listed->size(), 200u);
  EXPECT_EQ(listed->front().url, "u249");
  EXPECT_EQ(listed->back().url, "u50");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM history"), 251);

  ASSERT_OK(db_add_favorite(db(), channel_item("u1", "kept")));
  ASSERT_OK(db_clear_history(db()));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM history"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM favorites"), 1);
  ASSERT_OK(db_clear_history(db()));
}

TEST_F(FavoritesTest, FavouritesListNewestFirstFilteredByTypeAndPlaylist) {
  int64_t other = add_playlist("other");
  ASSERT_OK(db_add_favorite(db(), channel_item("a", "older")));
  ASSERT_OK(db_add_favorite(db(), channel_item("b", "newer")));
  ASSERT_OK(db_add_favorite(db(), channel_item("c", "a movie", "movie")));
  FavoriteInput elsewhere = channel_item("d", "elsewhere");
  elsewhere.playlist_id = other;
  ASSERT_OK(db_add_favorite(db(), elsewhere));
  // The movie 'c' gets no fixed time because it is the single row of its list.
  exec(
      "UPDATE favorites SET created_at = 100 WHERE ref = 'a';"
      "UPDATE favorites SET created_at = 200 WHERE ref = 'b';"
      "UPDATE favorites SET created_at = 300 WHERE ref = 'd';");
  auto names = [&](std::string_view type, OptInt playlist) {
    auto rows = db_list_favorite_channels(db(), type, playlist);
    EXPECT_TRUE(rows.ok()) << rows.error();
    std::vector<std::string> out;
    if (rows)
      for (const auto& row : *rows) out.push_back(row.name);
    return out;
  };
  EXPECT_EQ(names("live", pl_), (std::vector<std::string>{"newer", "older"}));
  EXPECT_EQ(names("live", std::nullopt), (std::vector<std::string>{"elsewhere", "newer", "older"}));
  EXPECT_EQ(names("movie", std::nullopt), (std::vector<std::string>{"a movie"}));
}

}  // namespace
}  // namespace lumora::store::testing
