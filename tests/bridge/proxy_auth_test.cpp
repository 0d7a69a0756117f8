// The bridge's Basic check against the token, the removal of Proxy-Authorization lines, and the
// strict base64 and comparison under them.
#include <gtest/gtest.h>

#include "bridge/proxy_auth.hpp"
#include "common/base64.hpp"
#include "support/base64_encode.hpp"

namespace lumora::bridge {
namespace {

using testsupport::base64;

// At 64 bytes, "x:" plus the token makes 66, a multiple of three, so the accepted credential has
// no base64 padding.
const std::string kToken(64, 'a');

// Each header line in lines brings its own ending; the CRLF added here is the blank line that
// closes the head.
std::string head_with(const std::string& lines) {
  return "CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n" + lines + "\r\n";
}

// The rows vary one part at a time. The header name may differ in case and have blanks around it,
// but the scheme passes only as "Basic" or "basic", and the user must be x. A token with one or
// five NUL bytes after it must fail, so the comparison may neither stop at a NUL nor treat missing
// bytes as zero. In the last row "x:wrong" decodes, so it settles the matter and the good line
// after it no longer counts.
TEST(ProxyAuthorization, AcceptsTheTokenAndNothingElse) {
  const std::string good = base64("x:" + kToken);
  struct Case {
    std::string lines;
    bool accepted;
  } cases[] = {
      {"Proxy-Authorization: Basic " + good + "\r\n", true},
      {"proxy-AUTHORIZATION: Basic " + good + "\r\n", true},
      {"  Proxy-Authorization \t:   Basic " + good + "  \r\n", true},
      {"Proxy-Authorization: basic " + good + "\r\n", true},
      {"Proxy-Authorization: Basic " + good + "\n", true},  // a bare line feed ends a line too
      {"Proxy-Authorization: BASIC " + good + "\r\n", false},
      {"Proxy-Authorization: Basic  " + good + "\r\n", false},  // two spaces: not base64
      {"Proxy-Authorization: Bearer " + good + "\r\n", false},
      {"Authorization: Basic " + good + "\r\n", false},
      {"X-Proxy-Authorization: Basic " + good + "\r\n", false},
      {"", false},
      {"Proxy-Authorization: Basic " + base64("x:" + kToken + "a") + "\r\n", false},
      {"Proxy-Authorization: Basic " + base64("x:" + kToken + std::string(1, '\0')) + "\r\n",
       false},
      {"Proxy-Authorization: Basic " + base64("x:" + kToken + std::string(5, '\0')) + "\r\n",
       false},
      {"Proxy-Authorization: Basic " + base64("x:" + kToken.substr(1)) + "\r\n", false},
      {"Proxy-Authorization: Basic " + base64("y:" + kToken) + "\r\n", false},
      {"Proxy-Authorization: Basic " + base64(kToken) + "\r\n", false},
      // The first decodable line decides; undecodable ones are skipped.
      {"Proxy-Authorization: Basic !!!!\r\nProxy-Authorization: Basic " + good + "\r\n", true},
      {"Proxy-Authorization: Bearer zz\r\nProxy-Authorization: Basic " + good + "\r\n", true},
      {"Proxy-Authorization: Basic " + base64("x:wrong") + "\r\nProxy-Authorization: Basic " +
           good + "\r\n",
       false},
  };
  for (const Case& c : cases) {
    // The header lines are printed on failure because the rows have no names.
    EXPECT_EQ(check_proxy_authorization(head_with(c.lines), kToken), c.accepted) << c.lines;
  }
}

// A removed line takes its own ending with it, be that CRLF, a bare line feed or nothing at the
// end of the text, and the other bytes stay as they were. The whole name before the first colon
// has to match: "Proxy-Authorization-Extra" stays, and so does a line that has the name only in
// its value.
TEST(ProxyAuthorization, StripsOnlyProxyAuthorizationLines) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Host: a\r\nProxy-Authorization: Basic abc\r\nAccept: */*\r\n\r\n",
       "Host: a\r\nAccept: */*\r\n\r\n"},
      {" PROXY-authorization : x\nHost: a\n", "Host: a\n"},
      {"Host: a\r\nproxy-authorization: 1\r\nProxy-Authorization: 2\r\n\r\n", "Host: a\r\n\r\n"},
      {"Proxy-Authorization-Extra: 1\r\nX: Proxy-Authorization: 2\r\n",
       "Proxy-Authorization-Extra: 1\r\nX: Proxy-Authorization: 2\r\n"},
      {"Host: a\r\nProxy-Authorization: last", "Host: a\r\n"},
      {"no colon here\r\n\r\n", "no colon here\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_proxy_authorization(c.in), c.out) << c.in;
}

// Each byte string has one accepted spelling. "eA==" and "eB==" both carry the byte for "x" in
// their first eight bits, but the last four bits are 0000 in the first and 0001 in the second, so
// only the first decodes.
TEST(ProxyAuthorization, Base64IsStrictAndCanonical) {
  struct Case {
    std::string in;
    // No value means refused, which differs from an empty string: empty input decodes successfully
    // to zero bytes.
    std::optional<std::string> out;
  } cases[] = {
      {"", std::string()},         {"eDp5", std::string("x:y")},
      {"eDo=", std::string("x:")}, {"eA==", std::string("x")},
      {"eB==", std::nullopt},                             // leftover bits not zero
      {"eDp=", std::nullopt},      {"eA", std::nullopt},  // padding missing
      {"eA=", std::nullopt},       {"eA===", std::nullopt},
      {"e=A=", std::nullopt},      {"eDp5 ", std::nullopt},
      {"eD-5", std::nullopt},  // URL-safe alphabet
      {"eD_5", std::nullopt},      {"+/+/", std::string("\xfb\xff\xbf")},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_canonical_base64(c.in), c.out) << c.in;
}

TEST(ProxyAuthorization, ComparisonCountsLengthAndEveryByte) {
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
  EXPECT_FALSE(constant_time_equal("ab", "abc"));
  // The explicit length 3 keeps the NUL in the string; built from the bare literal it would be
  // "ab" and equal to the left side.
  EXPECT_FALSE(constant_time_equal("ab", std::string("ab\0", 3)));
  EXPECT_FALSE(constant_time_equal("", std::string(1, '\0')));
}

}  // namespace
}  // namespace lumora::bridge
