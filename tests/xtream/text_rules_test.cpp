// The pure texts of the client: query and path encoding, the account check, the server base,
// the stream id of a URL and the guide's base64 texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xtream/query.hpp"
#include "xtream/request.hpp"
#include "xtream/xtream.hpp"

namespace lumora::xtream {
namespace {

// In form encoding only letters, digits and * - . _ pass through. A space becomes +, so a literal
// + has to become %2B to survive decoding.
TEST(Query, FormEncodingOfEachByteClass) {
  struct Case {
    std::string text, encoded;
  };
  // Escapes work byte by byte, not per character: ñ is two UTF-8 bytes and gives two escapes, €
  // gives three. The control-byte row passes its length of 3 because the literal starts with a
  // NUL, which would otherwise end the string at once and test an empty text.
  const std::vector<Case> cases = {
      {"abcXYZ019", "abcXYZ019"},
      {"*-._", "*-._"},
      {"a b", "a+b"},
      {"a&b=c", "a%26b%3Dc"},
      {"~!'()", "%7E%21%27%28%29"},
      {"+/?#%", "%2B%2F%3F%23%25"},
      {"ñ€", "%C3%B1%E2%82%AC"},
      {std::string("\x00\x1F\x7F", 3), "%00%1F%7F"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(form_urlencode(c.text), c.encoded) << c.text;
}

TEST(Query, PairsInOrderAfterTheAddressQuery) {
  // The pairs hold raw values; append_query does the encoding, so encoding them earlier would
  // escape them twice.
  QueryPairs pairs =
      request_pairs("us er&", "pa+ss", "get_short_epg", {{"stream_id", "777"}, {"limit", "8"}});
  EXPECT_EQ(append_query("http://h:8080/player_api.php", pairs),
            "http://h:8080/player_api.php?username=us+er%26&password=pa%2Bss"
            "&action=get_short_epg&stream_id=777&limit=8");
  // The separator depends on the address: & after an existing query, nothing after a bare ?, and ?
  // otherwise.
  EXPECT_EQ(append_query("http://h/p?x=1", {{"a", "b"}}), "http://h/p?x=1&a=b");
  EXPECT_EQ(append_query("http://h/p?", {{"a", "b"}}), "http://h/p?a=b");
  // The query has to go in front of the fragment, since whatever follows # is not part of the
  // query.
  EXPECT_EQ(append_query("http://h/p#f", {{"a", "b"}}), "http://h/p?a=b#f");
  // No action: the account information request.
  EXPECT_EQ(append_query("http://h/p", request_pairs("u", "", "", {})),
            "http://h/p?username=u&password=");
}

TEST(Query, PathSegmentsOfCredentials) {
  struct Case {
    std::string text, encoded;
  };
  // Path rules differ from form rules: a space is %20, ~ stays and * is escaped. Escaping the
  // slash keeps "a@b/c" a single segment.
  const std::vector<Case> cases = {
      {"user-1._~", "user-1._~"},
      {"a b", "a%20b"},
      {"a@b/c", "a%40b%2Fc"},
      {"p:?#%+*", "p%3A%3F%23%25%2B%2A"},
      {"contraseña", "contrase%C3%B1a"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_path_segment(c.text), c.encoded) << c.text;
}

// True means rejected. False only means no clear rejection: an empty or broken body gives it too,
// so it doesn't prove a valid account.
TEST(AccountCheck, OnlyAnAuthThatReadsAsZeroRejects) {
  struct Case {
    std::string body;
    bool rejects;
  };
  // A string counts when it reads as the integer zero, sign and leading zeros included, while the
  // number 0.0 does not. An array user_info is read by position, so [0] has auth 0. Repeated keys
  // or text after the object make the body unreadable, hence no rejection.
  const std::vector<Case> cases = {
      {R"({"user_info":{"auth":0}})", true},
      {R"({"user_info":{"auth":"0"}})", true},
      {R"({"user_info":{"auth":"00"}})", true},
      {R"({"user_info":{"auth":"+0"}})", true},
      {R"({"user_info":{"auth":"-0"}})", true},
      {R"({"user_info":{"username":"u","auth":0,"status":"Disabled"},"server_info":{}})", true},
      {"  \n\xC2\xA0{\"user_info\":{\"auth\":0}}", false},  // NBSP is no JSON white space
      {"\n {\"user_info\":{\"auth\":0}} \r\n", true},
      {R"({"user_info":[0]})", true},
      {R"({"user_info":{"auth":0.0}})", false},
      {R"({"user_info":{"auth":1}})", false},
      {R"({"user_info":{"auth":"1"}})", false},
      {R"({"user_info":{"auth":"abc"}})", false},
      {R"({"user_info":{"auth":null}})", false},
      {R"({"user_info":{}})", false},
      {R"({"user_info":null})", false},
      {R"({"user_info":"x"})", false},
      {R"({"other":1})", false},
      {R"({"user_info":{"auth":0},"user_info":{"auth":0}})", false},
      {R"({"user_info":{"auth":0,"auth":0}})", false},
      {R"({"user_info":{"auth":0}} junk)", false},
      {R"([{"user_info":{"auth":0}}])", false},
      {"", false},
      {"   ", false},
      {"{", false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_xtream_auth(c.body), c.rejects) << c.body;
}

TEST(ServerBase, CleaningWithoutProbe) {
  struct Case {
    std::string server, base;
  };
  const std::vector<Case> cases = {
      {"  http://h:8080/  ", "http://h:8080"},
      {"https://h///", "https://h"},
      {"h.example:8080", "http://h.example:8080"},
      {"\xC2\xA0h.example/\t", "http://h.example"},
      {"h.example\t/", "http://h.example\t"},  // white space first, then the slashes
      {"", "http://"},
      {"  / ", "http://"},
      {"http://h/base/", "http://h/base"},
      // The scheme in any letter case is a scheme, written in lower case.
      {"HTTPS://Host.example/", "https://Host.example"},
      {"Http://h", "http://h"},
      {"ftp://h", "http://ftp://h"},
      {"httpx://h", "http://httpx://h"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_server_url(c.server), c.base) << c.server;
}

TEST(StreamId, LastSegmentBeforeItsFirstDot) {
  struct Case {
    std::string url;
    std::optional<std::string> id;
  };
  // The query is cut before the last slash is sought; otherwise "12345.mkv?token=a/b.c" would give
  // "b". An empty id becomes nullopt. A fragment is not cut and escapes are not decoded.
  const std::vector<Case> cases = {
      {"http://h/movie/u/p/12345.mkv", "12345"},
      {"http://h/movie/u/p/12345.mkv?token=a/b.c", "12345"},
      {"http://h/movie/u/p/abc.def.mp4", "abc"},
      {"12345", "12345"},
      {"http://h/live/u/p/", std::nullopt},
      {"http://h/live/u/p/.ts", std::nullopt},
      {"http://h:8080", "h:8080"},
      {"http://h/x/%20a#b.ts", "%20a#b"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stream_id_from_url(c.url), c.id) << c.url;
}

TEST(GuideText, DecodedOnlyWhenCanonicalBase64OfText) {
  struct Case {
    std::string text, shown;
  };
  // Titles may arrive plain or encoded, so text that fails a check is shown unchanged. In
  // "SG9sYR==" the R ends in bits 0001, where canonical padding needs 0000 as in Q.
  const std::vector<Case> cases = {
      {"Tm90aWNpYXMgZGUgbGFzIDk=", "Noticias de las 9"},
      {"w4lsaXRl", "\xC3\x89lite"},
      {"SG9sYQ==", "Hola"},
      {"SG9sYQ", "SG9sYQ"},        // padding left out: not canonical
      {"SG9sYR==", "SG9sYR=="},    // unused bits set
      {"SG9s YQ==", "SG9s YQ=="},  // white space
      {"SG=9sYQ=", "SG=9sYQ="},
      {"News", "News"},  // decodes to bytes that are no UTF-8 text
      {"Noticias", "Noticias"},
      {"Cine de noche", "Cine de noche"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_base64_text(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace lumora::xtream
