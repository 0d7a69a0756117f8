// The request road against the fake provider: the retry matrix (outcomes in, requests made,
// final kind and message, pauses out), the body reader on a body cut at every byte, and the
// query each request carries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "json/node.hpp"
#include "support/raw_reply_server.hpp"
#include "support/thread_limit.hpp"
#include "xtream/list_request.hpp"
#include "xtream/xtream_fixture.hpp"

namespace lumora::xtream {
namespace {

using net::CommandErrorKind;
using testing::TaskRunner;

// The reader of the matrix: any JSON array; its length as the value.
Result<size_t> array_length(std::string_view text) {
  // The array reader reports only success or failure, so the length is gathered through the
  // callback's capture.
  size_t count = 0;
  Status read = json::read_array_elements(text, {}, [&](json::Node&&, size_t) {
    ++count;
    return true;
  });
  // A text that is not an array ends here, and the request road retries it: the matrix row "not a
  // list three times" expects three requests.
  if (!read) return std::move(read).take_error();
  return count;
}

// The action is passed twice, once for the query and once as the label that opens the error
// messages. The client is a parameter so that a test can pass one with a shorter time limit.
XtreamResult<size_t> categories_road(TaskRunner& runner, const testnet::FakeProvider& fake,
                                     ClientPtr client = testing::api_client()) {
  return runner.run(xtream_request<size_t>(client, fake.api_url(), fake.user(), fake.password(),
                                           "get_live_categories", {}, "get_live_categories",
                                           array_length));
}

// One scripted exchange and its expected end. For a row with ok set, kind and message are not
// compared, so those rows leave them empty.
struct MatrixRow {
  std::string name;
  // One outcome is used up per request, in order; an empty object stands for the fake's normal
  // answer.
  Json outcomes;
  // The exact count, which is what tells a failure given up at once (1) from one tried to the
  // limit (3).
  size_t requests;
  bool ok;
  CommandErrorKind kind;
  std::string message;  // exact, or the start of it when it ends with "*"
};

// Names make a failed comparison readable. Kinds without a case share "other" and would compare
// equal, so a row expecting a further kind needs its own case here.
const char* kind_name(CommandErrorKind kind) {
  switch (kind) {
    case CommandErrorKind::Connection:
      return "Connection";
    case CommandErrorKind::Account:
      return "Account";
    case CommandErrorKind::Provider:
      return "Provider";
    case CommandErrorKind::Url:
      return "Url";
    default:
      return "other";
  }
}

// Each test calls reset on the fake before it scripts a case, so that the requests counted
// afterwards belong to that case alone.
class RetryMatrix : public testnet::FakeProviderSuite<RetryMatrix> {
 protected:
  TaskRunner runner_;
};

// The last attempt decides the final kind: drop, drop, 500 ends as Provider, while reset, 500,
// drop ends as Connection. A refusal of the account stops the road wherever it comes, as in the
// row where a dropped connection is followed by auth 0 and only two requests are made.
TEST_F(RetryMatrix, OutcomesToRequestsKindAndMessage) {
  ASSERT_TRUE(fake_->ready());
  const std::string label = "get_live_categories";
  // Opens the message of a failure that used up its attempts; one that is not retried opens with
  // the label and a colon, so the text also shows which way the road ended.
  const std::string after3 = "no se pudo cargar get_live_categories despues de 3 intentos: ";
  // The refusal is in the body and not in the status code. Here auth is the number 0; a row below
  // sends it as the text "0".
  Json auth0 = Json{{"json", Json{{"user_info", Json{{"auth", 0}, {"status", "Disabled"}}}}}};
  const std::vector<MatrixRow> rows = {
      {"normal answer", Json::array({Json::object()}), 1, true, {}, ""},
      {"503 three times", Json::array({{{"status", 503}}, {{"status", 503}}, {{"status", 503}}}), 3,
       false, CommandErrorKind::Provider, after3 + "respuesta HTTP 503 Service Unavailable"},
      {"404 at once", Json::array({{{"status", 404}}}), 1, false, CommandErrorKind::Account,
       label + ": respuesta HTTP 404 Not Found"},
      {"401 at once", Json::array({{{"status", 401}}}), 1, false, CommandErrorKind::Account,
       label + ": respuesta HTTP 401 Unauthorized"},
      {"403 at once", Json::array({{{"status", 403}}}), 1, false, CommandErrorKind::Account,
       label + ": respuesta HTTP 403 Forbidden"},
      {"402 is retried", Json::array({{{"status", 402}}, Json::object()}), 2, true, {}, ""},
      {"an unknown status", Json::array({{{"status", 599}}, {{"status", 599}}, {{"status", 599}}}),
       3, false, CommandErrorKind::Provider, after3 + "respuesta HTTP 599 <unknown status code>"},
      {"dropped, then rejected credentials", Json::array({{{"drop", true}}, auth0}), 2, false,
       CommandErrorKind::Account, label + ": credenciales rechazadas (auth = 0)"},
      {"rejected credentials with auth as text",
       Json::array({{{"json", Json{{"user_info", Json{{"auth", "0"}}}}}}}), 1, false,
       CommandErrorKind::Account, label + ": credenciales rechazadas (auth = 0)"},
      {"connection, provider, connection",
       Json::array({{{"reset", true}}, {{"status", 500}}, {{"drop", true}}}), 3, false,
       CommandErrorKind::Connection, after3 + "error de conexion: *"},
      {"provider last", Json::array({{{"drop", true}}, {{"drop", true}}, {{"status", 500}}}), 3,
       false, CommandErrorKind::Provider, after3 + "respuesta HTTP 500 Internal Server Error"},
      {"body cut short three times",
       Json::array({{{"cut_after", 5}}, {{"cut_after", 5}}, {{"cut_after", 5}}}), 3, false,
       CommandErrorKind::Connection, after3 + "respuesta incompleta: *"},
      {"not a list three times",
       Json::array({{{"json", Json{{"user_info", Json{{"auth", 1}}}}}},
                    {{"json", Json::object()}},
                    {{"raw", "<html>"}}}),
       3, false, CommandErrorKind::Provider, after3 + "respuesta JSON no valida: *"},
      {"unreadable, then readable",
       Json::array({{{"raw", "[1,"}}, Json::object()}),
       2,
       true,
       {},
       ""},
      {"junk after the value", Json::array({{{"junk", true}}}), 1, true, {}, ""},
      {"connection held open after the value", Json::array({{{"hold_open", 5}}}), 1, true, {}, ""},
      {"byte-order mark", Json::array({{{"bom", true}}}), 1, true, {}, ""},
      {"invalid UTF-8", Json::array({{{"invalid_utf8", true}}}), 1, true, {}, ""},
      {"a duplicated member", Json::array({{{"duplicate_key", true}}}), 1, true, {}, ""},
      {"a body over 256 MiB is not fetched again",
       Json::array({{{"framing", "close"}, {"headers", {{"Content-Length", "300000000"}}}}}), 1,
       false, CommandErrorKind::Provider, label + ": respuesta demasiado grande (mas de 256 MiB)"},
  };
  for (const MatrixRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this the requests of earlier rows would be counted in this one.
    ASSERT_TRUE(fake_->reset());
    ASSERT_TRUE(fake_->script("get_live_categories", row.outcomes));
    auto outcome = categories_road(runner_, *fake_);
    auto requests = testing::requests_of(*fake_, "get_live_categories");
    EXPECT_EQ(requests.size(), row.requests);
    EXPECT_EQ(outcome.ok(), row.ok) << (outcome ? "" : outcome.error().message);
    // A result that read has no error to look at, and a mismatch with the row was already reported
    // above. The pauses are therefore checked only on rows that fail.
    if (outcome.ok() || row.ok) continue;
    EXPECT_STREQ(kind_name(outcome.error().kind), kind_name(row.kind));
    // A trailing star leaves the end of the message open: "respuesta incompleta: *" is compared up
    // to the space before the star.
    if (row.message.ends_with("*"))
      EXPECT_TRUE(
          outcome.error().message.starts_with(row.message.substr(0, row.message.size() - 1)))
          << outcome.error().message;
    else
      EXPECT_EQ(outcome.error().message, row.message);
    // Between attempts the road waits at least 400 ms, then at least 800 ms.
    for (size_t i = 1; i < requests.size(); ++i) {
      // The times are those the fake recorded for each request, so a gap also holds the failed
      // attempt's own duration. Only a lower bound can be checked: 0.4 for i = 1 and 0.8 for i =
      // 2.
      double gap = requests[i]["time"].get<double>() - requests[i - 1]["time"].get<double>();
      EXPECT_GE(gap, 0.4 * static_cast<double>(i)) << "pause before attempt " << i + 1;
    }
  }
}

// The client's limit of 1'000 ms runs out before the delayed head arrives. The script holds a
// single outcome, so the second request gets the normal answer and the result shows nothing of the
// first.
TEST_F(RetryMatrix, AnAttemptThatTimesOutLeavesNoTrace) {
  ASSERT_TRUE(fake_->ready());
  ASSERT_TRUE(fake_->reset());
  ASSERT_TRUE(fake_->script("get_live_categories", Json::array({{{"delay_head", 3}}})));
  auto outcome = categories_road(runner_, *fake_, testing::api_client(1'000));
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_EQ(testing::requests_of(*fake_, "get_live_categories").size(), 2u);
}

// The user, the password and the action come first, then the extra pairs in the order given.
TEST_F(RetryMatrix, QueryOrderAndFormEncoding) {
  ASSERT_TRUE(fake_->ready());
  ASSERT_TRUE(fake_->reset());
  // These characters would break a query if sent raw: & would begin a new pair and + would be read
  // as a space. The ñ must go out as its two UTF-8 bytes, %C3%B1.
  ASSERT_TRUE(fake_->credentials("us er&x", "p+ss/ñ"));
  // The reader ignores the reply's text, so the outcome does not depend on what the fake answers
  // for this action.
  auto outcome = runner_.run(xtream_request<size_t>(
      testing::api_client(), fake_->api_url(), "us er&x", "p+ss/ñ", "get_short_epg",
      {{"stream_id", "777"}, {"limit", "8"}}, "get_short_epg",
      [](std::string_view) { return Result<size_t>(size_t{0}); }));
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  auto requests = testing::requests_of(*fake_, "get_short_epg");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["target"],
            "/player_api.php?username=us+er%26x&password=p%2Bss%2F%C3%B1&action=get_short_epg"
            "&stream_id=777&limit=8");
}

// The space in the host makes the address unusable. No server can count attempts here; the message
// opening with the label, not with the words about three attempts, shows that it was tried once.
TEST(RequestRoad, AnAddressThatCannotBeBuiltIsTriedOnce) {
  TaskRunner runner;
  auto outcome = runner.run(
      xtream_request<size_t>(testing::api_client(), "http://bad host/player_api.php", "u", "p",
                             "get_live_categories", {}, "get_live_categories", array_length));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, CommandErrorKind::Url);
  EXPECT_TRUE(outcome.error().message.starts_with("get_live_categories: error de conexion: "))
      << outcome.error().message;
}

// A peer that does not speak HTTP fails the connection, not the address: each attempt is made.
TEST(RequestRoad, APeerThatSpeaksNoHttpIsAConnectionFailure) {
  // A banner of another protocol, a status code with a letter in it, and a version that does not
  // exist before an otherwise good reply.
  const char* const replies[] = {
      "SSH-2.0-OpenSSH_9.6\r\n",
      "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n",
      "HTTP/9.9 200 OK\r\nContent-Length: 2\r\n\r\n[]",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    // A new peer for each reply, so that its connection count starts from zero.
    testnet::RawReplyServer peer(reply);
    ASSERT_TRUE(peer.ready());
    TaskRunner runner;
    auto outcome = runner.run(
        xtream_request<size_t>(testing::api_client(), peer.url("/player_api.php"), "u", "p",
                               "get_live_categories", {}, "get_live_categories", array_length));
    ASSERT_FALSE(outcome.ok());
    EXPECT_STREQ(kind_name(outcome.error().kind), kind_name(CommandErrorKind::Connection));
    EXPECT_TRUE(outcome.error().message.starts_with(
        "no se pudo cargar get_live_categories despues de 3 intentos: error de conexion: "))
        << outcome.error().message;
    // Counted at the peer, so the three attempts are proved by connections and not only by the
    // wording of the message.
    EXPECT_EQ(peer.connections(), 3);
  }
}

// A small corpus of bodies, each sent in two pieces cut at every byte (the fake sends the first
// piece, waits, then the rest): the road reads the same categories every time.
TEST_F(RetryMatrix, BodyReaderOnEveryChunkSplit) {
  ASSERT_TRUE(fake_->ready());
  struct Body {
    std::string bytes;
    std::string map;  // the categories read, as "id=name;"
  };
  // The first body has a byte-order mark, brackets and an escaped quote inside a string, and
  // markup after the list; none of these may end the value early or spoil it. The second mixes an
  // array entry with an object entry. Its byte C3 is not followed by a continuation byte, so it
  // reads as U+FFFD and the parenthesis after it is kept.
  const std::vector<Body> corpus = {
      {"\xEF\xBB\xBF[{\"category_id\":\"1\",\"category_name\":\"a]}\\\"\xC3\xA9\"}] <b>x</b>",
       "1=a]}\"\xC3\xA9;"},
      {"[[\"7\",\"N\xC3\x28\"],{\"category_name\":\"z\",\"category_id\":\"8\"}]\n[1]",
       "7=N\xEF\xBF\xBD(;8=z;"},
  };
  for (const Body& body : corpus) {
    // Both ends are included: 0 pauses before the first body byte and size() after the last, so a
    // body of n bytes gives n + 1 runs.
    for (size_t cut = 0; cut <= body.bytes.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      ASSERT_TRUE(fake_->reset());
      // The cut counts bytes of the decoded body, not base64 characters. The pause is kept short
      // because there is one for every cut.
      Json outcome{{"raw_b64", ""}, {"stall_after", cut}, {"stall_for", 0.03}};
      std::string b64;
      {
        // The bodies travel to the fake inside a JSON script, and the second one is not valid
        // UTF-8, so it could not be a JSON string as it stands.
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string& in = body.bytes;
        for (size_t i = 0; i < in.size(); i += 3) {
          // Three bytes are packed into 24 bits and read back as four groups of six. Without the
          // cast a byte such as EF would be sign-extended where char is signed and overwrite the
          // other bits. EF BB BF gives the indices 59, 59, 46, 63, which is "77u/".
          uint32_t n = static_cast<unsigned char>(in[i]) << 16;
          if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
          if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
          b64 += kAlphabet[(n >> 18) & 63];
          b64 += kAlphabet[(n >> 12) & 63];
          // A last group of two bytes ends in one padding sign and a group of one byte in two, so
          // the output length is a multiple of four.
          b64 += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
          b64 += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
        }
      }
      outcome["raw_b64"] = b64;
      ASSERT_TRUE(fake_->script("get_live_categories", Json::array({outcome})));
      std::string seen;
      auto read = runner_.run(xtream_request<std::string>(
          testing::api_client(), fake_->api_url(), fake_->user(), fake_->password(),
          "get_live_categories", {}, "get_live_categories",
          [](std::string_view text) -> Result<std::string> {
            std::string map;
            Status status = json::read_array_elements(text, {}, [&](json::Node&& node, size_t) {
              // Array entries are read by position, id then name, with no check of their length;
              // an entry added to the corpus in this form needs both.
              if (node.is_array()) {
                map += node.items[0].text + "=" + node.items[1].text + ";";
              } else {
                std::string id, name;
                // Members are told apart by key, since the second body puts the name before the
                // id. Whatever is not category_id is taken as the name, so corpus objects hold
                // only these two members.
                for (auto& [key, value] : node.members)
                  (key == "category_id" ? id : name) = value.text;
                map += id + "=" + name + ";";
              }
              return true;
            });
            if (!status) return std::move(status).take_error();
            return map;
          }));
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_EQ(*read, body.map);
      // A retry would get past the one scripted outcome to the fake's normal answer, so one
      // request shows that the split body itself was read.
      EXPECT_EQ(testing::requests_of(*fake_, "get_live_categories").size(), 1u);
    }
  }
}

// Has no runner of its own, unlike RetryMatrix: the runner's thread has to be started under the
// limit, inside the child.
class ListParserThread : public testnet::FakeProviderSuite<ListParserThread> {};

// The list's parser gets no thread (the user's limit of processes reached) inside the transfer's
// callback: the attempt fails with the reason, not retried, and the process goes on; once
// threads are to be had again the same list reads.
TEST_F(ListParserThread, AParserThatCannotStartFailsTheAttemptWithTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the child a user of its own";
  // Built before the child runs, which then needs only the finished address.
  const std::string url = append_query(
      fake().api_url(), request_pairs(fake().user(), fake().password(), "get_live_streams", {}));
  // 0: as expected; 1: the attempt did not fail; 2: not with the reason; 3: the list did not
  // read afterwards; 4: the limit could not be raised.
  // Room for the runner's thread and the attempt's own: the parser is the one past the limit.
  int outcome = lumora::testing::run_with_thread_limit(2, [&] {
    // Created inside the lambda so that its thread is one of the two allowed.
    TaskRunner runner;
    auto attempt = [&] {
      auto whole = [](json::Node&&, size_t) { return std::optional<int>(1); };
      return runner.run(
          attempt_list<int>(testing::clients().lists, url, {}, whole, testing::import_bound()));
    };
    auto without = attempt();
    // The child reports by exit code, because a test assertion failing there would not be recorded
    // in the parent.
    if (without) return 1;
    // A single attempt is made here, not the whole road, so the retry flag can be read directly.
    // The end of the message is the system's text for EAGAIN.
    const AttemptFailure& failure = without.error();
    if (failure.retry || failure.error.kind != CommandErrorKind::Internal ||
        failure.error.message !=
            "no se pudo iniciar el hilo de la peticion: Resource temporarily unavailable")
      return 2;
    // Raised in the same process, so the second attempt also shows that the failed one left the
    // runner and the client usable.
    if (!lumora::testing::lift_thread_limit()) return 4;
    auto with = attempt();
    return with && !with->entries.empty() ? 0 : 3;
  });
  EXPECT_EQ(outcome, 0) << lumora::testing::thread_limit_outcome(outcome);
  // The attempt's own thread ran: both requests reached the provider.
  EXPECT_EQ(requests_of("get_live_streams").size(), 2u);
}

}  // namespace
}  // namespace lumora::xtream
