// Which addresses the player opens: network stream schemes with a host, lower-cased, bounded in
// length, and with a proxy in use only what the proxy carries.
#include <gtest/gtest.h>

#include <string>

#include "mpv/stream_address.hpp"

namespace lumora::mpv {
namespace {

// Holds the admission rules in tables of addresses. is_stream_url answers yes or no, while
// admitted_address also takes the proxy flag and gives back either the address to open or the
// error text shown to the user. The length limit is tried on stream_address directly, with one
// address at the limit and one a byte over it.
TEST(StreamAddresses, OnlyNetworkStreamSchemesWithAHost) {
  for (const char* url :
       {"http://h/a.ts", "HTTPS://h/x.m3u8", "rtmp://h/live", "rtmps://h/l", "rtsp://h/s",
        "rtp://239.0.0.1:5004", "udp://@239.0.0.1:1234", "mms://h/s", "mmsh://h/s"})
    EXPECT_TRUE(is_stream_url(url)) << url;
  for (const char* url :
       {"file:///etc/passwd", "/dev/video0", "", "http:", "av://v4l2:/dev/v0", "dvb://1",
        "ytdl://x", "memory://abc", "edl://a", "lavf://file:/x", "./http://x", "fd://0", "https",
        // a scheme, then a local path or no host
        "http:/some/folder/x.ts", "rtp:/tmp/x", "HTTP:", "http:x.ts", "http:///etc/passwd",
        "rtsp://@/s", "http://:80/x", "http://user@:80/x", "http://[]/x", "http://[::1/x",
        "http:\\\\h\\x", "http:// /x", "1http://h/x"})
    EXPECT_FALSE(is_stream_url(url)) << url;
}

TEST(StreamAddresses, SchemesLowerCasedLengthBoundedAndTheProxyRule) {
  struct Case {
    std::string url;
    bool proxied;
    std::string address;  // empty: refused with error
    std::string error;
  } cases[] = {
      {"HTTP://Host/A.ts", false, "http://Host/A.ts", ""},
      {"RtSp://h/s", false, "rtsp://h/s", ""},
      {"udp://@239.0.0.1:1234", false, "udp://@239.0.0.1:1234", ""},
      {"http://[::1]:8080/x", false, "http://[::1]:8080/x", ""},
      {"HTTPS://h/x.m3u8", true, "https://h/x.m3u8", ""},
      {"http:/some/folder/x.ts", false, "",
       "URL no admitida: solo se reproducen transmisiones de red"},
      {"rtsp://h/s", true, "", "con el proxy activo solo se reproducen direcciones http y https"},
      {"mmsh://h/s", true, "", "con el proxy activo solo se reproducen direcciones http y https"},
      {"file:///etc/passwd", true, "", "URL no admitida: solo se reproducen transmisiones de red"},
  };
  for (const Case& c : cases) {
    auto address = admitted_address(c.url, c.proxied);
    if (c.address.empty()) {
      ASSERT_FALSE(address.ok()) << c.url;
      EXPECT_EQ(address.error(), c.error) << c.url;
    } else {
      ASSERT_TRUE(address.ok()) << c.url << ": " << address.error();
      EXPECT_EQ(*address, c.address);
    }
  }
  std::string base = "http://127.0.0.1:1/a.ts?pad=";
  // The base has 28 bytes, so for the 4095 named in the error text 4067 p's are added; that length
  // is still accepted.
  std::string longest = base + std::string(kMaxStreamUrlBytes - base.size(), 'p');
  EXPECT_TRUE(stream_address(longest).ok());
  EXPECT_EQ(stream_address(longest + "p").error(),
            "URL no admitida: la dirección supera los 4095 bytes");
}

}  // namespace
}  // namespace lumora::mpv
