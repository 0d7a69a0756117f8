// The endpoint's address and its answers read as offers: 204 or an old version is no update,
// anything unusable an error.
#include "update/offer.hpp"

#include <gtest/gtest.h>

#include "update/update_fixtures.hpp"

namespace lumora::update {
namespace {

// Checks three readings on strings built here: the endpoint's address from its template, its
// answer against the running version, and the request headers a page passes. An answer has two
// layers: the result fails when the answer is unusable, and a good result holds an empty optional
// when there is nothing newer. The table checks which of these outcomes comes back, and one full
// answer after it checks the fields of the offer.
TEST(Offer, EndpointAddressFromItsTemplate) {
  UpdaterSettings settings;
  settings.current_version = "1.0.1";
  EXPECT_EQ(
      endpoint_url("https://u.example/updates/{{target}}/{{arch}}/{{current_version}}", settings),
      "https://u.example/updates/linux/" + std::string(host_arch()) + "/1.0.1");
  settings.arch = "x86_64";
  EXPECT_EQ(endpoint_url("https://u.example/{{arch}}/{{arch}}?v={{current_version}}", settings),
            "https://u.example/x86_64/x86_64?v=1.0.1");
}

TEST(Offer, AnswersOfTheEndpoint) {
  // Two lines in Base64 are enough here although they are no real signature: reading an answer
  // decodes the text and leaves verification to a later step.
  const std::string signature = testupdate::base64("untrusted comment: c\nAAAA\n");
  // extra goes in right after the signature's closing quote, so it must begin with its own comma,
  // as in ,"notes":null.
  auto answer = [&](const std::string& version, const std::string& extra = "") {
    return R"({"version":")" + version + R"(","url":"https://127.0.0.1:1/p","signature":")" +
           signature + "\"" + extra + "}";
  };
  struct Case {
    const char* what;
    long status;
    std::string body;
    enum { kNone, kOffer, kError } outcome;
  };
  // The status counts as well as the body: 204 is no update though its empty body is not JSON, and
  // 500 is an error though its body would make an offer. In semantic versioning 1.0.1-rc.1 comes
  // before 1.0.1, so it is not newer.
  const Case cases[] = {
      {"no content", 204, "", Case::kNone},
      {"the running version", 200, answer("1.0.1"), Case::kNone},
      {"an older version", 200, answer("1.0.0"), Case::kNone},
      {"a pre-release of the running version", 200, answer("1.0.1-rc.1"), Case::kNone},
      {"a newer version", 200, answer("1.0.2"), Case::kOffer},
      {"a newer version with notes and date", 200,
       answer("2.0.0", R"(,"notes":"Novedades","pub_date":"2025-01-01T00:00:00Z")"), Case::kOffer},
      {"notes null", 200, answer("1.0.2", R"(,"notes":null)"), Case::kOffer},
      {"server error", 500, answer("1.0.2"), Case::kError},
      {"not found", 404, "", Case::kError},
      {"a redirect left unfollowed", 302, "", Case::kError},
      {"not JSON", 200, "<html>", Case::kError},
      {"not an object", 200, "[]", Case::kError},
      {"no version", 200, R"({"url":"https://h/p","signature":")" + signature + "\"}",
       Case::kError},
      {"a version that is no semantic version", 200, answer("v1.0.2"), Case::kError},
      {"a number for a version", 200, R"({"version":2})", Case::kError},
      {"no url", 200, R"({"version":"1.0.2","signature":")" + signature + "\"}", Case::kError},
      {"a plain-HTTP url", 200,
       R"({"version":"1.0.2","url":"http://h/p","signature":")" + signature + "\"}", Case::kError},
      {"a file url", 200,
       R"({"version":"1.0.2","url":"file:///etc/passwd","signature":")" + signature + "\"}",
       Case::kError},
      {"no signature", 200, R"({"version":"1.0.2","url":"https://h/p"})", Case::kError},
      {"a signature not Base64", 200,
       R"({"version":"1.0.2","url":"https://h/p","signature":"un trusted"})", Case::kError},
      {"notes not a text", 200, answer("1.0.2", R"(,"notes":5)"), Case::kError},
  };
  for (const auto& c : cases) {
    auto result = read_update_answer(c.status, c.body, "1.0.1");
    switch (c.outcome) {
      case Case::kNone:
        // The fatal check must come first, since the next line looks inside the result, which
        // holds a value only on success.
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
        EXPECT_FALSE(result->has_value()) << c.what;
        break;
      case Case::kOffer:
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
        EXPECT_TRUE(result->has_value()) << c.what;
        break;
      case Case::kError:
        EXPECT_FALSE(result.ok()) << c.what;
        break;
    }
  }

  auto offer = read_update_answer(
      200, answer("2.0.0", R"(,"notes":"Novedades","pub_date":"2025-01-01T00:00:00Z")"), "1.0.1");
  ASSERT_TRUE(offer.ok() && offer->has_value());
  // The first star opens the result, the second the optional inside it; made refers into offer,
  // which must outlive it.
  const UpdateOffer& made = **offer;
  EXPECT_EQ(made.current_version, "1.0.1");
  EXPECT_EQ(made.version, "2.0.0");
  EXPECT_EQ(made.url, "https://127.0.0.1:1/p");
  // The offer carries the signature decoded, ready as the text of lines that verification reads.
  EXPECT_EQ(made.signature, "untrusted comment: c\nAAAA\n");
  EXPECT_EQ(made.notes, "Novedades");
  EXPECT_EQ(made.date, "2025-01-01T00:00:00Z");
  EXPECT_EQ(made.raw["notes"], "Novedades");
}

TEST(Offer, RequestHeadersAPageMayPass) {
  // A null value, as when the page passes no options, means no headers and is not an error.
  auto none = read_request_options(Json());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->headers.empty());
  auto some = read_request_options(Json{{"X-Canal", "beta"}, {"Accept-Language", "es"}});
  ASSERT_TRUE(some.ok()) << some.error();
  EXPECT_EQ(some->headers.size(), 2u);
  // A header name may hold no space or colon and may not be empty, and a value must be a text. A
  // line break in a value would end the header and begin another. The explicit length 3 keeps the
  // zero byte, where a plain literal would stop at "a" and be a good value.
  for (const Json& bad : {Json("X: y"), Json::array(), Json{{"X Canal", "a"}}, Json{{"", "a"}},
                          Json{{"X:", "a"}}, Json{{"X", 1}}, Json{{"X", "a\r\nHost: evil"}},
                          Json{{"X", "a\nb"}}, Json{{"X", std::string("a\0b", 3)}}})
    EXPECT_FALSE(read_request_options(bad).ok()) << bad.dump();
}

}  // namespace
}  // namespace lumora::update
