// The playlist download against a loopback peer of its own (playlist_server.py): bodies with and
// without a length, the size limit at its edge, progress with and without a length and with
// gzip, statuses, broken transfers and cancels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "m3u/download.hpp"
#include "m3u/parser.hpp"
#include "support/net_fixtures.hpp"
#include "support/raw_reply_server.hpp"

namespace lumora::m3u {
namespace {

// What playlist_server.py repeats for /list bodies.
const std::string kFiller = "#EXTINF:-1 tvg-id=\"filler\",Filler 64\nhttp://127.0.0.1/filler.ts\n";

std::string filler(size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() < size) text.append(kFiller, 0, std::min(kFiller.size(), size - text.size()));
  return text;
}

class PlaylistServer {
 public:
  PlaylistServer() : child_({"python3", testnet::source_path("tests/m3u/playlist_server.py")}) {
    if (auto line = child_.read_line(std::chrono::seconds(30)); line && line->starts_with("PORT "))
      port_ = std::atoi(line->c_str() + 5);
  }
  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  testnet::Child child_;
  int port_ = 0;
};

const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

struct Outcome {
  Result<std::string, net::CommandError> result = net::CommandError{};
  std::vector<DownloadProgress> reports;
};

class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new PlaylistServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    for (const char* name : kProxyVariables) unsetenv(name);
    ASSERT_TRUE(server_->ready());
  }
  static std::string url(const std::string& path) { return server_->url(path); }

  // Downloads path with a progress hook that records every report and, when given, a cancel.
  Outcome fetch(const std::string& target, std::function<bool()> cancelled = {}) {
    Outcome outcome;
    DownloadHooks hooks;
    hooks.progress = [&](const DownloadProgress& p) { outcome.reports.push_back(p); };
    hooks.cancelled = std::move(cancelled);
    outcome.result = download_m3u(target, proxy_state_, hooks);
    return outcome;
  }

  proxy::ProxyState proxy_state_;
  static PlaylistServer* server_;
};

PlaylistServer* DownloadTest::server_ = nullptr;

void expect_error(const Outcome& outcome, net::CommandErrorKind kind, const std::string& message) {
  ASSERT_FALSE(outcome.result.ok());
  EXPECT_EQ(outcome.result.error().kind, kind);
  EXPECT_EQ(outcome.result.error().message, message);
}

TEST_F(DownloadTest, UrlsThatAreNoHttpUrlsAreRefusedBeforeAnyRequest) {
  struct Row {
    std::string url;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"127.0.0.1/list.m3u", "URL de lista no valida"},
      {"", "URL de lista no valida"},
      {"not a url", "URL de lista no valida"},
      {"ftp://127.0.0.1/list.m3u", "la URL de la lista no es http(s)"},
      {"file:///etc/passwd", "la URL de la lista no es http(s)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    Outcome outcome = fetch(row.url);
    expect_error(outcome, net::CommandErrorKind::Url, row.message);
    EXPECT_TRUE(outcome.reports.empty());
  }
  // The scheme is read without regard to case.
  std::string upper = url("/list?size=100");
  upper.replace(0, 4, "HTTP");
  Outcome accepted = fetch(upper);
  ASSERT_TRUE(accepted.result.ok()) << accepted.result.error().message;
  EXPECT_EQ(*accepted.result, filler(100));
}

TEST_F(DownloadTest, AnnouncedLengthGivesFractionsOfIt) {
  Outcome outcome = fetch(url("/list?size=1000000"));
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().message;
  EXPECT_EQ(*outcome.result, filler(1'000'000));
  // 0 when the status is accepted, then one report per 256 KiB; none at the end.
  ASSERT_EQ(outcome.reports.size(), 4u);
  EXPECT_EQ(outcome.reports[0].fraction, 0.0);
  EXPECT_EQ(outcome.reports[0].bytes, 0u);
  for (size_t i = 1; i < outcome.reports.size(); ++i) {
    SCOPED_TRACE(i);
    const DownloadProgress& report = outcome.reports[i];
    EXPECT_GE(report.bytes - outcome.reports[i - 1].bytes, kDownloadProgressStepBytes);
    ASSERT_TRUE(report.fraction.has_value());
    EXPECT_DOUBLE_EQ(*report.fraction, static_cast<double>(report.bytes) / 1'000'000.0);
  }
  EXPECT_LT(outcome.reports.back().bytes, 1'000'000u);
}

TEST_F(DownloadTest, UnannouncedLengthGivesNoFraction) {
  Outcome outcome = fetch(url("/list?size=1000000&chunked=1"));
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().message;
  EXPECT_EQ(*outcome.result, filler(1'000'000));
  ASSERT_EQ(outcome.reports.size(), 4u);
  EXPECT_EQ(outcome.reports[0].bytes, 0u);
  for (size_t i = 0; i < outcome.reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(outcome.reports[i].fraction.has_value());
    if (i > 0) {
      EXPECT_GE(outcome.reports[i].bytes - outcome.reports[i - 1].bytes,
                kDownloadProgressStepBytes);
    }
  }
}

TEST_F(DownloadTest, WithoutHooksTheBodyStillArrives) {
  auto result = download_m3u(url("/list?size=300000&chunked=1"), proxy_state_);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(*result, filler(300'000));
}

TEST_F(DownloadTest, ARedirectsOwnBodyIsNotCounted) {
  Outcome outcome = fetch(url("/redirect?to=/list%3Fsize%3D300000"));
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().message;
  EXPECT_EQ(*outcome.result, filler(300'000));
  ASSERT_EQ(outcome.reports.size(), 2u);
  EXPECT_EQ(outcome.reports[0].fraction, 0.0);
  EXPECT_DOUBLE_EQ(*outcome.reports[1].fraction,
                   static_cast<double>(outcome.reports[1].bytes) / 300'000.0);
}

// The decoded body outgrows the compressed length that Content-Length announces: the fraction
// follows the bytes on the wire and never passes 1.
TEST_F(DownloadTest, GzipBodyFractionsStayWithinOne) {
  Outcome outcome = fetch(url("/entries?n=60000&gzip=1"));
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().message;
  const auto channels = parse_m3u(*outcome.result);
  ASSERT_EQ(channels.size(), 60000u);
  EXPECT_EQ(channels[12345].name, "Channel 12345");
  EXPECT_EQ(channels[12345].group_title, "G26");
  ASSERT_GT(outcome.reports.size(), 10u);  // about 5.5 MB decoded
  double previous = 0.0;
  for (size_t i = 0; i < outcome.reports.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(outcome.reports[i].fraction.has_value());
    const double fraction = *outcome.reports[i].fraction;
    EXPECT_GE(fraction, previous);
    EXPECT_LE(fraction, 1.0);
    // The generated lines compress evenly: the share on the wire tracks the share decoded.
    EXPECT_NEAR(
        fraction,
        static_cast<double>(outcome.reports[i].bytes) / static_cast<double>(outcome.result->size()),
        0.1);
    previous = fraction;
  }
  EXPECT_GT(previous, 0.0);
  EXPECT_GT(outcome.reports.back().bytes, outcome.result->size() / 2);  // decoded bytes

  Outcome chunked = fetch(url("/entries?n=60000&gzip=1&chunked=1"));
  ASSERT_TRUE(chunked.result.ok()) << chunked.result.error().message;
  EXPECT_EQ(*chunked.result, *outcome.result);
  for (const DownloadProgress& report : chunked.reports) EXPECT_FALSE(report.fraction);
}

// Bodies at the limit, streamed by the server, with and without a length announced ahead.
TEST_F(DownloadTest, LimitIsExactly256MiB) {
  const std::string limit = std::to_string(kMaxPlaylistBytes);
  const std::string over = std::to_string(kMaxPlaylistBytes + 1);
  for (const char* chunked : {"0", "1"}) {
    SCOPED_TRACE(std::string("chunked=") + chunked);
    Outcome exact = fetch(url("/list?chunked=" + std::string(chunked) + "&size=" + limit));
    ASSERT_TRUE(exact.result.ok()) << exact.result.error().message;
    EXPECT_EQ(exact.result->size(), kMaxPlaylistBytes);
    // 256 MiB is a whole number of filler lines.
    EXPECT_EQ(exact.result->substr(kMaxPlaylistBytes - kFiller.size()), kFiller);

    Outcome one_more = fetch(url("/list?chunked=" + std::string(chunked) + "&size=" + over));
    expect_error(one_more, net::CommandErrorKind::Provider, "la lista supera el tamano maximo");
  }
}

TEST_F(DownloadTest, StatusesOutside2xxFailWithoutReadingTheBody) {
  struct Row {
    int status;
    net::CommandErrorKind kind;
    const char* message;
  };
  const std::vector<Row> rows = {
      {404, net::CommandErrorKind::Account, "respuesta HTTP 404 Not Found"},
      {401, net::CommandErrorKind::Account, "respuesta HTTP 401 Unauthorized"},
      {403, net::CommandErrorKind::Account, "respuesta HTTP 403 Forbidden"},
      {402, net::CommandErrorKind::Provider, "respuesta HTTP 402 Payment Required"},
      {500, net::CommandErrorKind::Provider, "respuesta HTTP 500 Internal Server Error"},
      {302, net::CommandErrorKind::Provider, "respuesta HTTP 302 Found"},  // no Location to follow
      {599, net::CommandErrorKind::Provider, "respuesta HTTP 599 <unknown status code>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    Outcome outcome = fetch(url("/status?code=" + std::to_string(row.status)));
    expect_error(outcome, row.kind, row.message);
    EXPECT_TRUE(outcome.reports.empty());
  }
}

TEST_F(DownloadTest, BrokenTransfersAreConnectionErrorsWithoutTheUrl) {
  Outcome refused =
      fetch("http://127.0.0.1:" + std::to_string(testnet::free_loopback_port()) + "/list?secret=1");
  ASSERT_FALSE(refused.result.ok());
  EXPECT_EQ(refused.result.error().kind, net::CommandErrorKind::Connection);
  EXPECT_TRUE(refused.result.error().message.starts_with("error de conexion: "))
      << refused.result.error().message;
  EXPECT_EQ(refused.result.error().message.find("secret"), std::string::npos);

  Outcome cut = fetch(url("/list?size=500&declared=1000&secret=1"));
  ASSERT_FALSE(cut.result.ok());
  EXPECT_EQ(cut.result.error().kind, net::CommandErrorKind::Connection);
  EXPECT_TRUE(cut.result.error().message.starts_with("descarga interrumpida: "))
      << cut.result.error().message;
  EXPECT_EQ(cut.result.error().message.find("secret"), std::string::npos);
}

// A peer that does not speak HTTP is a connection failure, not an address the user mistyped.
TEST_F(DownloadTest, APeerThatSpeaksNoHttpIsAConnectionFailure) {
  const char* const replies[] = {
      "SSH-2.0-OpenSSH_9.6\r\n",
      "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n",
      "HTTP/9.9 200 OK\r\nContent-Length: 7\r\n\r\n#EXTM3U",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    testnet::RawReplyServer peer(reply);
    ASSERT_TRUE(peer.ready());
    Outcome outcome = fetch(peer.url("/list.m3u"));
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error().kind, net::CommandErrorKind::Connection);
    EXPECT_TRUE(outcome.result.error().message.starts_with("error de conexion: "))
        << outcome.result.error().message;
  }
}

// libcurl takes a compressed stream that ends early for a whole one, and frames a body by the
// last of two lengths: a list cut short that way fails like any broken transfer.
TEST_F(DownloadTest, CompressedStreamsMustEndAndLengthsAgree) {
  const std::string kCut = "descarga interrumpida: error decoding response body";
  const std::string kConflict = "conflicting Content-Length values";
  struct Case {
    std::string target;
    std::string failure;  // a part of the message; empty: the whole list arrives
  } cases[] = {
      {"/entries?n=2000&coding=gzip&close=1", ""},
      {"/entries?n=2000&coding=deflate&close=1", ""},
      {"/entries?n=2000&coding=rawdeflate&chunked=1", ""},
      {"/entries?n=2000&length2=same", ""},
      // gzip -dc reads every member of a body, and so must the download.
      {"/entries?n=2000&coding=gzip&members=2", ""},
      {"/entries?n=2000&coding=gzip&members=3&chunked=1", ""},
      {"/entries?n=2000&coding=gzip&members=2&empty_first=1&close=1", ""},
      {"/entries?n=2000&coding=gzip&close=1&cut=6000", kCut},
      {"/entries?n=2000&coding=deflate&close=1&cut=6000", kCut},
      {"/entries?n=2000&coding=rawdeflate&close=1&cut=6000", kCut},
      {"/entries?n=2000&coding=gzip&chunked=1&cut=6000", kCut},  // whole frames, cut stream
      {"/entries?n=2000&coding=gzip&close=1&cut=1", kCut},
      {"/entries?n=2000&coding=gzip&members=2&close=1&cut=-3000", kCut},
      {"/entries?n=2000&coding=gzip&members=2&close=1&trail=3c62723e", kCut},
      {"/entries?n=2000&coding=deflate&close=1&trail=00", kCut},
      {"/entries?n=2000&length2=5000", kConflict},
      {"/entries?n=2000&coding=gzip&length2=100", kConflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Outcome outcome = fetch(url(c.target));
    if (c.failure.empty()) {
      ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().message;
      const auto channels = parse_m3u(*outcome.result);
      ASSERT_EQ(channels.size(), 2000u);
      EXPECT_EQ(channels[1999].name, "Channel 1999");
      continue;
    }
    ASSERT_FALSE(outcome.result.ok()) << parse_m3u(*outcome.result).size() << " entries";
    EXPECT_EQ(outcome.result.error().kind, net::CommandErrorKind::Connection);
    EXPECT_NE(outcome.result.error().message.find(c.failure), std::string::npos)
        << outcome.result.error().message;
  }
}

// Header names have no case: two lengths that differ only in how their names are written
// still disagree, and libcurl would keep the first 24 bytes of the 62 sent as the whole list.
TEST_F(DownloadTest, LengthsDisagreeWhateverTheCaseOfTheirNames) {
  const std::string body = "#EXTINF:-1,Uno\nhttp://127.0.0.1/1\n#EXTINF:-1,Dos\nhttp://h/222\n";
  ASSERT_EQ(body.size(), 62u);
  struct Case {
    std::string lengths;
    bool whole;
  } cases[] = {
      {"Content-Length: 62\r\ncontent-length: 24\r\n", false},
      {"CONTENT-LENGTH: 62\r\nContent-length: 24\r\n", false},
      {"content-length: 62\r\nContent-Length: 062\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengths);
    testnet::RawReplyServer peer("HTTP/1.1 200 OK\r\n" + c.lengths + "Connection: close\r\n\r\n" +
                                 body);
    ASSERT_TRUE(peer.ready());
    Outcome outcome = fetch(peer.url("/lista.m3u"));
    if (c.whole) {
      ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().message;
      EXPECT_EQ(*outcome.result, body);
      continue;
    }
    ASSERT_FALSE(outcome.result.ok()) << outcome.result->size() << " bytes";
    EXPECT_EQ(outcome.result.error().kind, net::CommandErrorKind::Connection);
    EXPECT_NE(outcome.result.error().message.find("conflicting Content-Length values"),
              std::string::npos)
        << outcome.result.error().message;
  }
}

// The body comes as it was sent, mark and invalid bytes included: only what an entry keeps is
// repaired, so a list of invalid bytes is never held a second time, three bytes for each.
TEST_F(DownloadTest, InvalidUtf8ArrivesAsSentAndEntriesKeepItRepaired) {
  const std::string sent =
      "\xEF\xBB\xBF#EXTINF:-1 group-title=\"G\xFF\",A\xFF"
      "B\xC3\xA9\xC3\nhttp://h/\xE2\x82\n";
  Outcome outcome = fetch(
      url("/bytes?hex=efbbbf23455854494e463a2d312067726f75702d7469746c653d2247ff222c41ff42c3a9c30a"
          "687474703a2f2f682fe2820a"));
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.error().message;
  EXPECT_EQ(*outcome.result, sent);
  const auto channels = parse_m3u(*outcome.result);
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].name,
            "A\xEF\xBF\xBD"
            "B\xC3\xA9\xEF\xBF\xBD");
  EXPECT_EQ(channels[0].url, "http://h/\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(channels[0].group_title, "G\xEF\xBF\xBD");
}

TEST_F(DownloadTest, CancelStopsAtTheNextChunk) {
  std::atomic<bool> cancel{false};
  Outcome outcome;
  DownloadHooks hooks;
  hooks.progress = [&](const DownloadProgress& p) {
    outcome.reports.push_back(p);
    if (p.bytes > 0) cancel.store(true);  // the first step of 256 KiB
  };
  hooks.cancelled = [&] { return cancel.load(); };
  // 600,000 bytes are sent at once, then the server waits: the cancel must not wait with it.
  outcome.result = download_m3u(url("/stall?size=600000&declared=2000000"), proxy_state_, hooks);
  expect_error(outcome, net::CommandErrorKind::Cancelled, "alta cancelada");
  ASSERT_EQ(outcome.reports.size(), 2u);
}

// The server sends a little and then nothing (or not even a head) for a minute, far longer than
// the test waits for: only a cancel that aborts the stalled request ends it as Cancelled.
TEST_F(DownloadTest, CancelEndsAStalledTransfer) {
  for (const char* path : {"/stall?size=1000&declared=100000", "/stall-head"}) {
    SCOPED_TRACE(path);
    std::atomic<bool> cancel{false};
    std::promise<void> started;
    std::atomic<bool> notified{false};
    DownloadHooks hooks;
    hooks.cancelled = [&] {
      if (!notified.exchange(true)) started.set_value();
      return cancel.load();
    };
    auto download = std::async(std::launch::async,
                               [&] { return download_m3u(url(path), proxy_state_, hooks); });
    started.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.store(true);
    auto result = download.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, net::CommandErrorKind::Cancelled);
    EXPECT_EQ(result.error().message, "alta cancelada");
  }
}

}  // namespace
}  // namespace lumora::m3u
