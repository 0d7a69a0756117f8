// The content decoder of provider replies on bodies made here with zlib: gzip members one after
// another, stacked codings undone last one first, streams cut short, followed by stray bytes or
// with a wrong trailer, and the bound on the codings a head may name. Each body is fed whole and
// one byte at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/content_decoding.hpp"
#include "support/compressed.hpp"

namespace lumora::net {
namespace {

using testsupport::gz;
using testsupport::raw;
using testsupport::zl;

// Lines that decode to more than one output block of the decoder.
std::string lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i)
    text += "#EXTINF:-1," + std::to_string(i) + "\nhttp://127.0.0.1/" + std::to_string(i) + "\n";
  return text;
}

struct Decoded {
  std::string text;
  std::string error;  // empty: the body decoded whole
};

// body through a decoder of encoding, step bytes at a time (0: whole), then finish().
Decoded decode(const std::string& encoding, const std::string& body, size_t step) {
  Decoded out;
  auto decoder = ContentDecoder::for_encoding(encoding);
  if (!decoder) return {"", decoder.error()};
  auto sink = [&](std::string_view part) {
    out.text.append(part);
    return true;
  };
  const size_t size = step == 0 ? body.size() : step;
  for (size_t at = 0; at < body.size(); at += size) {
    auto fed = decoder->feed(std::string_view(body).substr(at, size), sink);
    if (!fed) return {out.text, fed.error()};
  }
  Status whole = decoder->finish();
  if (!whole) out.error = whole.error();
  return out;
}

TEST(ContentDecoder, EveryStreamIsDecodedAndMustEnd) {
  const std::string a = lines(0, 3000);  // about 100 KB, two output blocks and more
  const std::string b = lines(3000, 3000);
  const std::string cut_b = gz(b).substr(0, gz(b).size() / 2);
  const std::string kCut = "unexpected end of compressed data";
  const std::string kAfter = "data after the end of the compressed stream";
  struct Case {
    std::string name;
    std::string encoding;
    std::string body;
    std::string text;     // what decodes when it succeeds
    std::string failure;  // a part of the error; empty: success
  } cases[] = {
      {"one member", "gzip", gz(a), a, ""},
      {"two members", "gzip", gz(a) + gz(b), a + b, ""},
      {"three members, x-gzip", "x-gzip", gz("x") + gz(a) + gz("y"), "x" + a + "y", ""},
      {"an empty first member", "gzip", gz("") + gz(b), b, ""},
      {"an empty body", "gzip", "", "", ""},
      {"zlib stream", "deflate", zl(a), a, ""},
      {"raw deflate stream", "deflate", raw(a), a, ""},
      {"identity around gzip", "identity, gzip,", gz(a), a, ""},
      {"a second member cut half-way", "gzip", gz(a) + cut_b, "", kCut},
      {"a first member cut", "gzip", gz(a).substr(0, 200), "", kCut},
      {"a second member's header cut", "gzip", gz(a) + "\x1f", "", kCut},
      {"a member with a wrong CRC-32", "gzip", testsupport::gz_wrong_crc(a), "",
       "incorrect data check"},
      {"a member with a wrong ISIZE", "gzip", testsupport::gz_wrong_size(a), "",
       "incorrect length check"},
      {"a wrong CRC-32 in a first member", "gzip", testsupport::gz_wrong_crc(a) + gz(b), "",
       "incorrect data check"},
      {"garbage after the last member", "gzip", gz(a) + "<br>Warning", "", "header check"},
      {"zero bytes after the last member", "gzip", gz(a) + std::string(4, '\0'), "",
       "header check"},
      {"a zlib stream cut", "deflate", zl(a).substr(0, 300), "", kCut},
      {"a byte after a zlib stream", "deflate", zl(a) + "x", "", kAfter},
      {"two zlib streams", "deflate", zl(a) + zl(b), "", kAfter},
      {"a byte after a raw deflate stream", "deflate", raw(a) + "x", "", kAfter},
      {"a raw deflate body of one byte", "deflate", raw(a).substr(0, 1), "", kCut},
      // Applied in the order listed: deflate first, then gzip around it.
      {"deflate, gzip", "deflate, gzip", gz(zl(a)), a, ""},
      {"gzip, deflate", "gzip, deflate", zl(gz(a)), a, ""},
      {"deflate, gzip with two members of each", "deflate,gzip", gz(zl(a)) + gz(zl(b)), "", kAfter},
      {"gzip, gzip with two inner members", "gzip, gzip", gz(gz(a) + gz(b)) + gz(gz("z")),
       a + b + "z", ""},
      {"an inner stream cut", "deflate, gzip", gz(zl(a).substr(0, 300)), "", kCut},
  };
  for (const Case& c : cases) {
    for (size_t step : {size_t{0}, size_t{1}, size_t{7}}) {
      SCOPED_TRACE(c.name + ", fed " + std::to_string(step) + " bytes at a time");
      Decoded decoded = decode(c.encoding, c.body, step);
      if (c.failure.empty()) {
        EXPECT_EQ(decoded.error, "");
        EXPECT_TRUE(decoded.text == c.text) << decoded.text.size() << " of " << c.text.size();
      } else {
        EXPECT_NE(decoded.error.find(c.failure), std::string::npos) << decoded.error;
      }
    }
  }
}

// Each coding costs the decoder a layer and its buffer: more than five are refused before any
// is made, as libcurl refuses them.
TEST(ContentDecoder, AtMostFiveCodings) {
  auto repeat = [](const std::string& coding, size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i) list += (i ? ", " : "") + coding;
    return list;
  };
  std::string body = "tres";
  for (int i = 0; i < 5; ++i) body = gz(body);
  Decoded five = decode(repeat("gzip", 5), body, 0);
  EXPECT_EQ(five.error, "");
  EXPECT_EQ(five.text, "tres");
  EXPECT_EQ(decode("gzip,,, ,gzip", gz(gz("x")), 0).text, "x");  // empty members name nothing

  for (const std::string& encoding :
       {repeat("gzip", 6), repeat("deflate", 6), repeat("identity", 6),
        repeat("gzip", 3) + ", identity, deflate, identity", repeat("gzip", 20'000)}) {
    SCOPED_TRACE(encoding.substr(0, 60));
    auto decoder = ContentDecoder::for_encoding(encoding);
    ASSERT_FALSE(decoder.ok());
    EXPECT_EQ(decoder.error(), "more than 5 content codings");
  }
  EXPECT_FALSE(ContentDecoder::for_encoding("gzip, br").ok());
}

}  // namespace
}  // namespace lumora::net
