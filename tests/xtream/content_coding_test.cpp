// Provider replies in content codings, against the fake provider: a small reply (the category
// list) and a list read while it arrives (the live streams) are decoded as the playlist download
// decodes, every gzip member, stacked codings, at most five, each stream to its end, and fail with
// the decoder's cause where the download would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/base64_encode.hpp"
#include "support/compressed.hpp"
#include "xtream/list_request.hpp"
#include "xtream/xtream_fixture.hpp"

namespace lumora::xtream {
namespace {

using net::CommandErrorKind;
using testing::TaskRunner;
using testsupport::gz;
using testsupport::raw;
using testsupport::zl;

// A live list long enough to decode to several of the decoder's output pieces.
std::string live_list(int count) {
  std::string text = "[";
  for (int n = 1; n <= count; ++n) {
    if (n > 1) text += ",";
    text += R"({"name":"Canal )" + std::to_string(n) + R"(","stream_id":)" + std::to_string(n) +
            R"(,"category_id":"1"})";
  }
  return text + "]";
}

const std::string kCategories = R"([{"category_id":"1","category_name":"Noticias"}])";
const std::string kRejected = R"({"user_info":{"auth":0}})";

// text in two gzip members, cut in the middle (inside a record).
std::string two_members(const std::string& text) {
  return gz(text.substr(0, text.size() / 2)) + gz(text.substr(text.size() / 2));
}

std::string repeated(const std::string& coding, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? ", " : "") + coding;
  return list;
}

std::string gz_times(std::string text, int count) {
  for (int i = 0; i < count; ++i) text = gz(text);
  return text;
}

class ContentCodings : public testnet::FakeProviderSuite<ContentCodings> {
 protected:
  XtreamResult<std::vector<store::ChannelIn>> live() {
    return runner_.run(fetch_xtream_live(testing::clients(), fake_->api_url(), fake_->server(),
                                         fake_->user(), fake_->password(), log_));
  }
  // Every request of action answers body with the head's Content-Encoding.
  bool answer_coded(const std::string& action, const std::string& encoding,
                    const std::string& body) {
    return fake_->answer(action, Json{{"raw_b64", testsupport::base64(body)},
                                      {"headers", {{"Content-Encoding", encoding}}}});
  }

  TaskRunner runner_;
};

// Both roads read the body that the coding carries; a body that is no stream of its coding fails
// as a reply cut short does (retried), with the decoder's cause, also for bytes after the last
// member that come once the list has closed. A head of six codings libcurl refuses itself,
// before the head has ended.
TEST_F(ContentCodings, EveryReplyIsDecodedAsTheDownloadIs) {
  const std::string list = live_list(3000);  // about 170 KB decoded
  const std::string kDecoding = "respuesta incompleta: error decoding response body: ";
  using Coder = std::function<std::string(const std::string&)>;
  struct Case {
    std::string name;
    std::string encoding;
    Coder body;
    std::string failure;  // how the message goes on after the road's words; empty: it reads
  } cases[] = {
      {"one gzip member", "gzip", gz, ""},
      {"two gzip members", "gzip", two_members, ""},
      {"x-gzip, an empty member first", "x-gzip",
       [](const std::string& text) { return gz("") + two_members(text); }, ""},
      {"a zlib stream", "deflate", zl, ""},
      {"a raw deflate stream", "deflate", raw, ""},
      {"deflate, then gzip", "deflate, gzip", [](const std::string& text) { return gz(zl(text)); },
       ""},
      {"five codings", repeated("gzip", 5),
       [](const std::string& text) { return gz_times(text, 5); }, ""},
      {"identity", "identity", [](const std::string& text) { return text; }, ""},
      {"six codings", repeated("gzip", 6),
       [](const std::string& text) { return gz_times(text, 6); },
       "error de conexion: error decoding response body"},
      {"a coding it does not know", "br", [](const std::string& text) { return text; },
       kDecoding + "unsupported content encoding: br"},
      {"bytes after the last member", "gzip",
       [](const std::string& text) { return gz(text) + "<br>Warning"; },
       kDecoding + "incorrect header check"},
      {"bytes between two members", "gzip",
       [](const std::string& text) {
         return gz(text.substr(0, text.size() / 2)) + "<br>" + gz(text.substr(text.size() / 2));
       },
       kDecoding + "incorrect header check"},
      {"a second member cut", "gzip",
       [](const std::string& text) {
         const std::string second = gz(text.substr(text.size() / 2));
         return gz(text.substr(0, text.size() / 2)) + second.substr(0, second.size() / 2);
       },
       kDecoding + "unexpected end of compressed data"},
      {"a first member with a wrong CRC-32", "gzip",
       [](const std::string& text) {
         return testsupport::gz_wrong_crc(text.substr(0, text.size() / 2)) +
                gz(text.substr(text.size() / 2));
       },
       kDecoding + "incorrect data check"},
      {"a zlib stream cut", "deflate",
       [](const std::string& text) { return zl(text).substr(0, zl(text).size() / 2); },
       kDecoding + "unexpected end of compressed data"},
  };
  struct Road {
    std::string action;
    std::string body;
  } roads[] = {{"get_live_categories", kCategories}, {"get_live_streams", list}};
  for (const Road& road : roads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(road.action + ": " + c.name);
      ASSERT_TRUE(fake_->reset());
      ASSERT_TRUE(answer_coded(road.action, c.encoding, c.body(road.body)));
      auto channels = live();
      const size_t requests = testing::requests_of(*fake_, road.action).size();
      if (c.failure.empty()) {
        ASSERT_TRUE(channels.ok()) << channels.error().message;
        EXPECT_EQ(requests, 1u);
        if (road.action == "get_live_categories") {
          // The list is the fake's own; each channel's group comes from the decoded categories.
          ASSERT_FALSE(channels->empty());
          EXPECT_EQ(channels->front().group_title, "Noticias");
        } else {
          ASSERT_EQ(channels->size(), 3000u);
          EXPECT_EQ(channels->back().name, "Canal 3000");
          EXPECT_EQ(channels->back().group_title, "Noticias");
        }
        continue;
      }
      ASSERT_FALSE(channels.ok()) << channels->size() << " channels";
      EXPECT_EQ(channels.error().kind, CommandErrorKind::Connection);
      EXPECT_EQ(requests, 3u);
      EXPECT_TRUE(channels.error().message.starts_with("no se pudo cargar " + road.action +
                                                       " despues de 3 intentos: " + c.failure))
          << channels.error().message;
    }
  }
}

// The account check reads the decoded text: a refusal in two members is still a refusal.
TEST_F(ContentCodings, TheAccountCheckReadsTheDecodedReply) {
  for (const std::string action : {"get_live_categories", "get_live_streams"}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(fake_->reset());
    ASSERT_TRUE(answer_coded(action, "gzip", two_members(kRejected)));
    auto channels = live();
    ASSERT_FALSE(channels.ok());
    EXPECT_EQ(channels.error().kind, CommandErrorKind::Account);
    EXPECT_EQ(channels.error().message, action + ": credenciales rechazadas (auth = 0)");
    EXPECT_EQ(testing::requests_of(*fake_, action).size(), 1u);
  }
}

// A coded body and where a pause may go in it: the bytes before split decode past the close of
// the JSON value, the rest carries the check values (or stray bytes) of the coding.
struct Split {
  std::string bytes;
  size_t split = 0;
};

Split but_last(std::string bytes, size_t tail) {
  const size_t split = bytes.size() - tail;
  return {std::move(bytes), split};
}

Split whole_then(std::string bytes, const std::string& after) {
  const size_t split = bytes.size();
  return {bytes + after, split};
}

// inner (the bytes of an inner coding) in one more gzip member, flushed so that every byte of
// inner but its last tail arrives before the pause.
Split in_gzip(const std::string& inner, size_t tail) {
  auto flushed = testsupport::pack_flushed(inner, inner.size() - tail, testsupport::Packing::Gzip);
  return {flushed.bytes, flushed.first_part};
}

// A reply in a content coding is read to the end of its coding, wherever the JSON value closes:
// a check value that is wrong, cut or missing, or stray bytes after the coding's end, fail the
// reply as a body cut short does, also when they come after a pause that follows the value's
// close; the same bytes sent in one piece get the same verdict. One attempt of each reader: a
// small reply's (the category list), a list's read while it arrives (the live streams) and a
// detail reply's (the account information).
TEST_F(ContentCodings, CheckValuesAreReadWhereverTheValueCloses) {
  const std::string kCategoriesGz = R"([{"category_id":"1","category_name":"Noticias GZ"}])";
  const std::string list = live_list(3000);
  const std::string kAccount =
      R"({"user_info":{"auth":1,"status":"Activa GZ","exp_date":"1893456000","is_trial":"0"}})";
  const std::string kCut = "unexpected end of compressed data";
  const std::string kDataCheck = "incorrect data check";
  using Coder = std::function<Split(const std::string&)>;
  struct Case {
    std::string name;
    std::string encoding;
    Coder body;
    std::string failure;  // the decoder's cause; empty: the reply reads
  } cases[] = {
      {"a gzip member", "gzip", [](const std::string& t) { return but_last(gz(t), 8); }, ""},
      {"a zlib stream", "deflate", [](const std::string& t) { return but_last(zl(t), 4); }, ""},
      {"two gzip members", "gzip", [](const std::string& t) { return but_last(two_members(t), 8); },
       ""},
      {"gzip over gzip", "gzip, gzip", [](const std::string& t) { return in_gzip(gz(t), 8); }, ""},
      {"deflate, then gzip", "deflate, gzip",
       [](const std::string& t) { return in_gzip(zl(t), 4); }, ""},
      {"a wrong CRC-32", "gzip",
       [](const std::string& t) { return but_last(testsupport::gz_wrong_crc(t), 8); }, kDataCheck},
      {"a wrong ISIZE", "gzip",
       [](const std::string& t) { return but_last(testsupport::gz_wrong_size(t), 8); },
       "incorrect length check"},
      {"half a gzip trailer", "gzip",
       [](const std::string& t) {
         const std::string member = gz(t);
         return Split{member.substr(0, member.size() - 4), member.size() - 8};
       },
       kCut},
      {"no gzip trailer", "gzip",
       [](const std::string& t) { return but_last(gz(t).substr(0, gz(t).size() - 8), 0); }, kCut},
      {"a wrong Adler-32", "deflate",
       [](const std::string& t) { return but_last(testsupport::zl_wrong_adler(t), 4); },
       kDataCheck},
      {"no Adler-32", "deflate",
       [](const std::string& t) { return but_last(zl(t).substr(0, zl(t).size() - 4), 0); }, kCut},
      {"gzip over gzip, the inner CRC-32 wrong", "gzip, gzip",
       [](const std::string& t) { return in_gzip(testsupport::gz_wrong_crc(t), 8); }, kDataCheck},
      {"deflate then gzip, the inner Adler-32 wrong", "deflate, gzip",
       [](const std::string& t) { return in_gzip(testsupport::zl_wrong_adler(t), 4); }, kDataCheck},
      {"gzip over gzip, the inner trailer missing", "gzip, gzip",
       [](const std::string& t) {
         const std::string inner = gz(t);
         return in_gzip(inner.substr(0, inner.size() - 8), 0);
       },
       kCut},
      {"a second member with a wrong CRC-32", "gzip",
       [](const std::string& t) {
         return but_last(
             gz(t.substr(0, t.size() / 2)) + testsupport::gz_wrong_crc(t.substr(t.size() / 2)), 8);
       },
       kDataCheck},
      {"stray bytes after the last member", "gzip",
       [](const std::string& t) { return whole_then(gz(t), "<br>Warning"); },
       "incorrect header check"},
      {"zero padding after the last member", "gzip",
       [](const std::string& t) { return whole_then(gz(t), std::string(4, '\0')); },
       "incorrect header check"},
      {"a byte after a zlib stream", "deflate",
       [](const std::string& t) { return whole_then(zl(t), "x"); },
       "data after the end of the compressed stream"},
  };
  // One attempt of each road: the reply text (or the list's length) it gives, or its failure.
  struct Road {
    std::string key;  // the fake's: the action, or "account"
    std::string body;
    std::string read;  // what the road gives when the body reads
  } roads[] = {{"get_live_categories", kCategoriesGz, kCategoriesGz},
               {"get_live_streams", list, "3000 entries"},
               {"account", kAccount, "Activa GZ"}};
  auto attempt = [&](const std::string& key) -> Result<std::string, net::CommandError> {
    if (key == "account") {
      auto info = runner_.run(fetch_account_info(testing::api_client(), fake_->server(),
                                                 fake_->user(), fake_->password()));
      if (!info) return std::move(info).take_error();
      return info->status;
    }
    const std::string url =
        append_query(fake_->api_url(), request_pairs(fake_->user(), fake_->password(), key, {}));
    if (key == "get_live_categories") {
      auto text = runner_.run(attempt_text(testing::api_client(), url));
      if (!text) return std::move(text).take_error().error;
      return std::move(text).value();
    }
    auto count = [](json::Node&&, size_t) { return std::optional<int>(1); };
    auto read = runner_.run(
        attempt_list<int>(testing::clients().lists, url, {}, count, testing::import_bound()));
    if (!read) return std::move(read).take_error().error;
    return std::to_string(read->entries.size()) + " entries";
  };
  for (const Road& road : roads) {
    for (const Case& c : cases) {
      for (bool paused : {false, true}) {
        SCOPED_TRACE(road.key + ": " + c.name + (paused ? ", the rest after a pause" : ", whole"));
        const Split body = c.body(road.body);
        Json outcome{{"raw_b64", testsupport::base64(body.bytes)},
                     {"headers", {{"Content-Encoding", c.encoding}}}};
        // Longer than the reader's grace after the value; a body that ends at the split is
        // held open instead, then closed.
        if (paused && body.split < body.bytes.size())
          outcome.update({{"stall_after", body.split}, {"stall_for", 0.25}});
        else if (paused)
          outcome["hold_open"] = 0.25;
        ASSERT_TRUE(fake_->reset());
        ASSERT_TRUE(fake_->script(road.key, Json::array({outcome})));
        auto read = attempt(road.key);
        EXPECT_EQ(testing::requests_of(*fake_, road.key).size(), 1u);
        if (c.failure.empty()) {
          EXPECT_TRUE(read.ok() && *read == road.read)
              << (read.ok() ? *read : read.error().message);
          continue;
        }
        if (read.ok()) {
          ADD_FAILURE() << "read: " << *read;
          continue;
        }
        EXPECT_EQ(read.error().kind, CommandErrorKind::Connection);
        EXPECT_EQ(read.error().message,
                  "respuesta incompleta: error decoding response body: " + c.failure);
      }
    }
  }
}

// A list over its bound ends its transfer at once, coded or not: the reply is refused whatever
// its check values say, so the rest of its coding is not waited for.
TEST_F(ContentCodings, AListOverItsBoundEndsTheTransferAtOnce) {
  const std::string list = live_list(3);
  const std::string member = gz(list);
  ASSERT_TRUE(
      fake_->script("get_live_streams", Json::array({{{"raw_b64", testsupport::base64(member)},
                                                      {"headers", {{"Content-Encoding", "gzip"}}},
                                                      {"stall_after", member.size() - 8},
                                                      {"stall_for", 20}}})));
  ProviderClients clients = testing::clients();
  clients.bound = {2, net::CommandError{"demasiados", CommandErrorKind::Provider, true}};
  auto channels = runner_.run(fetch_xtream_live(clients, fake_->api_url(), fake_->server(),
                                                fake_->user(), fake_->password(), log_));
  ASSERT_FALSE(channels.ok()) << channels->size() << " channels";
  EXPECT_EQ(channels.error().message, "demasiados");
  auto requests = testing::requests_of(*fake_, "get_live_streams");
  ASSERT_EQ(requests.size(), 1u);
  // The client left before the fake sent the trailer.
  EXPECT_EQ(requests[0]["sent"], member.size() - 8);
}

}  // namespace
}  // namespace lumora::xtream
