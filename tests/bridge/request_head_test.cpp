// Reading proxy request heads: the head's end, the request line, CONNECT and absolute-form
// targets, the forwarded head, and the framing of a forwarded request's body.
#include <gtest/gtest.h>

#include "bridge/request_body.hpp"
#include "bridge/request_head.hpp"

namespace lumora::bridge {
namespace {

// The result is the offset just past the blank line: 14 bytes of request line and four of line
// ends give 18. Later blank lines belong to the body and don't move it, and line feeds without
// carriage returns don't end a head.
TEST(RequestHead, EndsAfterTheFirstBlankCrlfLine) {
  EXPECT_EQ(find_head_end("GET / HTTP/1.1\r\n\r\n"), 18u);
  EXPECT_EQ(find_head_end("GET / HTTP/1.1\r\n\r\nbody\r\n\r\n"), 18u);
  EXPECT_EQ(find_head_end("GET / HTTP/1.1\n\n"), std::nullopt);
  EXPECT_EQ(find_head_end("\r\n\r"), std::nullopt);
  // A terminator split across two reads is found when searching from the second read.
  EXPECT_EQ(find_head_end("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 25), 27u);
  // The terminator fills bytes 23 to 26, so a search told to start at 26 must step back three
  // bytes to see it whole. That is the longest step needed, with just the last byte arriving in
  // the second read.
  EXPECT_EQ(find_head_end("GET / HTTP/1.1\r\nHost: a\r\n\r\n", 26), 27u);
}

// Missing words come back as empty strings, not as an error, so a caller has to check for them
// itself. A line without a version still gives its method and target.
TEST(RequestHead, RequestLineWordsSplitAtWhiteSpace) {
  struct Case {
    std::string head, method, target;
  } cases[] = {
      {"GET http://a/ HTTP/1.1\r\n\r\n", "GET", "http://a/"},
      {"  CONNECT \t a:1   HTTP/1.1\r\n\r\n", "CONNECT", "a:1"},
      {"GET\xc2\xa0http://a/\r\n\r\n", "GET", "http://a/"},  // U+00A0 is white space
      {"GET\r\n\r\n", "GET", ""},
      {"\r\n\r\n", "", ""},
  };
  for (const Case& c : cases) {
    RequestLine line = parse_request_line(c.head);
    EXPECT_EQ(line.method, c.method) << c.head;
    EXPECT_EQ(line.target, c.target) << c.head;
  }
}

// The two near misses, one letter more and one less, show that the whole word has to match and not
// just a prefix.
TEST(RequestHead, ConnectMethodIgnoresCaseOnly) {
  EXPECT_TRUE(is_connect_method("CONNECT"));
  EXPECT_TRUE(is_connect_method("connect"));
  EXPECT_TRUE(is_connect_method("CoNnEcT"));
  EXPECT_FALSE(is_connect_method("CONNECTS"));
  EXPECT_FALSE(is_connect_method("CONNEC"));
  EXPECT_FALSE(is_connect_method("GET"));
}

// The fallback port, 443 here, applies only when there is no port part; a colon with nothing after
// it is refused instead. Blanks around the text are dropped and one plus sign before the digits is
// allowed. Port 0 passes, so a caller that can't use it must check. The upper limit is 65535, and
// "000080" fails although its value would fit. IPv6 literals keep their brackets in the host.
TEST(RequestHead, SplitsHostAndPort) {
  struct Case {
    std::string text;
    std::optional<HostPort> out;
  } cases[] = {
      {"example.test:8443", HostPort{"example.test", 8443}},
      {"example.test", HostPort{"example.test", 443}},
      {"  example.test:80 ", HostPort{"example.test", 80}},
      {"example.test:+81", HostPort{"example.test", 81}},
      {"example.test:0", HostPort{"example.test", 0}},
      {"example.test:65535", HostPort{"example.test", 65535}},
      {"[::1]:8443", HostPort{"[::1]", 8443}},
      {"[::1]", HostPort{"[::1]", 443}},  // the literal's own colons are no port
      {"[2001:db8::7]:+80", HostPort{"[2001:db8::7]", 80}},
      {"[::1]:", std::nullopt},
      {"[::1]8443", std::nullopt},
      {"[::1", std::nullopt},
      {":8443", HostPort{":8443", 443}},  // a colon in first place is part of the host
      {"example.test:", std::nullopt},
      {"example.test:+", std::nullopt},
      {"example.test:-1", std::nullopt},
      {"example.test:70000", std::nullopt},
      {"example.test:65536", std::nullopt},
      {"example.test:80a", std::nullopt},
      {"example.test:000080", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(split_host_port(c.text, 443), c.out) << c.text;
}

// The scheme is taken in all lower or all upper case, but not mixed. A missing port becomes 80 and
// a missing path "/", while the query stays part of the path. An empty host is refused whether or
// not a path follows it.
TEST(RequestHead, ReadsAbsoluteHttpTargets) {
  struct Case {
    std::string target;
    std::optional<AbsoluteTarget> out;
  } cases[] = {
      {"http://example.test/a/b?c=d&e", AbsoluteTarget{"example.test", 80, "/a/b?c=d&e"}},
      {"http://example.test", AbsoluteTarget{"example.test", 80, "/"}},
      {"HTTP://example.test:8080/x", AbsoluteTarget{"example.test", 8080, "/x"}},
      {"http://127.0.0.1:9/", AbsoluteTarget{"127.0.0.1", 9, "/"}},
      {"http://[::1]/x", AbsoluteTarget{"[::1]", 80, "/x"}},
      {"http://[::1]", AbsoluteTarget{"[::1]", 80, "/"}},
      {"http://[::1]:8080/x", AbsoluteTarget{"[::1]", 8080, "/x"}},
      {"Http://example.test/", std::nullopt},
      {"https://example.test/", std::nullopt},
      {"/origin/form", std::nullopt},
      {"http:/", std::nullopt},
      {"http://", std::nullopt},
      {"http:///path", std::nullopt},
      {"http://example.test:99999/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_absolute_form(c.target), c.out) << c.target;
}

// The request line is built anew from the method and path given, with HTTP/1.1 even when the
// client sent 1.0. The proxy's own headers and the client's Connection line go, and "Connection:
// close" is put in just before the blank line. Lines that stay keep their own endings, as the bare
// line feed after User-Agent shows.
TEST(RequestHead, ForwardedHeadIsOriginFormAndClosesAfterOneRequest) {
  const std::string head =
      "GET http://example.test/p?q=1 HTTP/1.0\r\n"
      "Host: example.test\r\n"
      "Proxy-Authorization: Basic eDp5\r\n"
      "Proxy-Connection: Keep-Alive\r\n"
      "Connection: keep-alive\r\n"
      "User-Agent: test\n"
      "\r\n";
  EXPECT_EQ(forwarded_head("GET", "/p?q=1", head),
            "GET /p?q=1 HTTP/1.1\r\n"
            "Host: example.test\r\n"
            "User-Agent: test\n"
            "Connection: close\r\n"
            "\r\n");
  // A head without headers still gets the Connection line, and the method is written in the case
  // it was passed in.
  EXPECT_EQ(forwarded_head("get", "/", "get http://a HTTP/1.1\r\n\r\n"),
            "get / HTTP/1.1\r\nConnection: close\r\n\r\n");
  // The old request line ends at a bare line feed here; it is still cut off whole, and the new one
  // ends in CRLF.
  EXPECT_EQ(forwarded_head("GET", "/", "GET http://a HTTP/1.1\n\r\n"),
            "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
}

// Feeds bytes one call at a time; the total that belongs to the body, or none.
std::optional<size_t> feed(RequestBody& body, const std::vector<std::string>& reads) {
  size_t total = 0;
  for (const std::string& bytes : reads) {
    // The count covers only this read's bytes that belong to the body, so it's smaller than the
    // read when the body ends inside it.
    std::optional<size_t> used = body.consume(bytes);
    // One refusal spoils the whole body, so the bytes counted before it are dropped too.
    if (!used) return std::nullopt;
    total += *used;
  }
  return total;
}

// For chunked bodies the count includes the framing: "3", CRLF, "abc", CRLF, "0" and two CRLFs
// make 13 bytes. Extensions and trailers count as well, and sizes are hexadecimal, so "A"
// announces ten bytes. The row with six short reads holds the same 13 bytes cut inside line ends
// and data, so the parser must keep its place between calls. Bytes of the next request are left
// uncounted. A size of sixteen hex digits is refused although this one would fit in 64 bits.
TEST(RequestBody, FramesLengthAndChunkedBodies) {
  const std::string next = "GET http://other.test/ HTTP/1.1\r\n\r\n";
  struct Case {
    std::string headers;
    std::vector<std::string> reads;
    std::optional<size_t> belongs;
    bool done;
  } cases[] = {
      {"", {next}, 0, true},
      {"Content-Length: 0\r\n", {next}, 0, true},
      {"Content-Length: 5\r\n", {"abc", "de" + next}, 5, true},
      {"Content-Length: 5\r\nContent-Length: 5\r\n", {"abcde"}, 5, true},
      {"Content-Length: 10\r\n", {"abc"}, 3, false},
      {"Transfer-Encoding: chunked\r\n", {"3\r\nabc\r\n0\r\n\r\n" + next}, 13, true},
      {"Transfer-Encoding: chunked\r\n",
       {"3;ext=1\r\nabc\r\n", "0\r\nX-T: 1\r\n\r\n" + next},
       27,
       true},
      {"Transfer-Encoding: gzip, Chunked\r\n", {"A\r\n0123456789\r\n0\r\n\r\n"}, 20, true},
      {"Transfer-Encoding: chunked\r\n",
       {"3\r", "\nab", "c\r", "\n0\r\n", "\r", "\n" + next},
       13,
       true},
      {"Transfer-Encoding: chunked\r\n", {"3\r\nabc\r\n"}, 8, false},
      {"Transfer-Encoding: chunked\r\n", {"3\r\nabcX\r\n"}, std::nullopt, false},
      {"Transfer-Encoding: chunked\r\n", {"g\r\n"}, std::nullopt, false},
      {"Transfer-Encoding: chunked\r\n", {"1000000000000000\r\n"}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::optional<RequestBody> body =
        RequestBody::from_head("POST http://a/ HTTP/1.1\r\n" + c.headers + "\r\n");
    // The body is dereferenced next, so a refused head has to stop the test here.
    ASSERT_TRUE(body) << c.headers;
    std::optional<size_t> belongs = feed(*body, c.reads);
    EXPECT_EQ(belongs, c.belongs) << c.headers << c.reads.front();
    // After a refusal there is no meaningful end to ask about, so the done column counts only for
    // rows that give a total.
    if (belongs) {
      EXPECT_EQ(body->done(), c.done) << c.headers << c.reads.front();
    }
  }
}

// These heads must be refused before a body byte is read. A repeated length is fine when the
// values agree, as the test above shows, but not when they differ. Chunked has to be the last
// coding, since only then does the framing show where the body ends; codings on separate lines
// count as one list, so chunked followed by a gzip line fails too.
TEST(RequestBody, RefusesAmbiguousFraming) {
  for (const char* headers : {
           "Content-Length: 5\r\nContent-Length: 6\r\n",
           "Content-Length: -1\r\n",
           "Content-Length: 5 5\r\n",
           "Content-Length: \r\n",
           "Content-Length: 0x10\r\n",
           "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
           "Transfer-Encoding: gzip\r\n",
           "Transfer-Encoding: chunked, gzip\r\n",
           "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n",
       }) {
    EXPECT_FALSE(
        RequestBody::from_head("POST http://a/ HTTP/1.1\r\n" + std::string(headers) + "\r\n"))
        << headers;
  }
}

}  // namespace
}  // namespace lumora::bridge
