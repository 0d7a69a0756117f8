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
// as a reply cut short does (retried), with the decoder's cause. Bytes after the last member
// come after the list has closed, so they are dropped unread like any bytes after the value. A
// head of six codings libcurl refuses itself, before the head has ended.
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
      {"bytes after the last member", "gzip",
       [](const std::string& text) { return gz(text) + "<br>Warning"; }, ""},
      {"six codings", repeated("gzip", 6),
       [](const std::string& text) { return gz_times(text, 6); },
       "error de conexion: error decoding response body"},
      {"a coding it does not know", "br", [](const std::string& text) { return text; },
       kDecoding + "unsupported content encoding: br"},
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

}  // namespace
}  // namespace lumora::xtream
