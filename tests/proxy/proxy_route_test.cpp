// The proxy rule: a record's kind and whether it is in use, what the HTTP clients hand libcurl, a
// stream's route, and the desktop's no_proxy list.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "proxy/proxy_record.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::proxy {
namespace {

// Pins, table by table, where a proxy record and the desktop's settings send traffic. Each record
// is put into a ProxyState and asked about from several sides, and the answers must agree on
// whether a proxy is in use. The desktop's values come in when no record is in use: one is chosen
// by the address's scheme, then dropped if the exemption list covers the host. The remaining
// tables test the pieces below that, splitting a proxy value into an endpoint and matching a host
// against names, addresses and ranges.
TEST(ProxySocksRecord, SchemeDecidesByItsFirstFiveBytes) {
  struct Case {
    bool enabled;
    const char* scheme;
    bool socks;
  };
  for (const Case& c :
       {Case{true, "", true}, Case{true, "socks4", true}, Case{true, "socks4a", true},
        Case{true, "socks5", true}, Case{true, "socks5h", true}, Case{true, "SOCKS5", false},
        Case{true, "http", false}, Case{true, "sock", false}, Case{false, "socks5", false},
        Case{false, "", false}}) {
    // Host and port are the same in each row, so the answer must rest on the switch and the exact
    // scheme bytes: SOCKS5 fails on its case, sock on its length.
    EXPECT_EQ(is_socks_record(record(c.enabled, c.scheme, "", 0)), c.socks) << c.scheme;
  }
}

TEST(ProxyRule, EachRecordInUseHasOneKindForTheClientsThePlayerAndTheBridge) {
  using Kind = StreamRoute::Kind;
  struct Case {
    ProxyConfig config;
    std::optional<std::string> libcurl_url;  // none: not in use, or libcurl dials no such scheme
    Kind route;
    bool upstream;  // the bridge dials through it
  };
  // The rows where the columns part ways matter most. With https the proxy is in use and libcurl
  // gets a URL, yet a stream is Unreachable. socks9 passes the five-byte SOCKS test, so the bridge
  // gets an upstream while libcurl gets no URL. SOCKS5 is the reverse: libcurl gets a URL, but the
  // bridge has no upstream.
  const Case cases[] = {
      {record(false, "http", "h", 1), std::nullopt, Kind::Direct, false},
      {record(true, "http", " \t", 1), std::nullopt, Kind::Direct, false},
      {record(true, "socks5", "h", 0), std::nullopt, Kind::Direct, false},
      {record(true, "http", " h ", 1), "http://h:1", Kind::HttpProxy, false},
      {record(true, "https", "h", 1), "https://h:1", Kind::Unreachable, false},
      {record(true, "", "h", 1), "socks5://h:1", Kind::Bridge, true},
      {record(true, "socks4", "h", 1), "socks4://h:1", Kind::Bridge, true},
      {record(true, "socks4a", "h", 1), "socks4a://h:1", Kind::Bridge, true},
      {record(true, "socks5h", "h", 1), "socks5h://h:1", Kind::Bridge, true},
      // Schemes no page sends: libcurl reads any letter case, FFmpeg and the bridge exact bytes.
      {record(true, "HTTP", "h", 1), "HTTP://h:1", Kind::Bridge, false},
      {record(true, "SOCKS5", "h", 1), "SOCKS5://h:1", Kind::Bridge, false},
      {record(true, "socks9", "h", 1), std::nullopt, Kind::Bridge, true},
      {record(true, "httpx", "h", 1), std::nullopt, Kind::Bridge, false},
      {record(true, "ftp", "h", 1), std::nullopt, Kind::Bridge, false},
  };
  ProxyState state;
  // The desktop list exempts every host, so rows without a proxy in use come out Direct and not as
  // the desktop's proxy, while rows in use show that the list has no say over the record's own
  // proxy.
  state.set_desktop_proxy({.http_proxy = "http://desktop:3128", .no_proxy = "*"});
  for (const Case& c : cases) {
    set_proxy_config(state, c.config);
    const std::string what = c.config.scheme + " " + (c.config.enabled ? "on" : "off");
    LibcurlProxy libcurl = libcurl_proxy(state);
    // Being in use is told apart from having a URL: socks9 is in use with none. Taking a missing
    // URL for no proxy would send that traffic direct.
    EXPECT_EQ(libcurl.in_use, c.route != Kind::Direct) << what;
    EXPECT_EQ(proxy_in_use(state), c.route != Kind::Direct) << what;
    EXPECT_EQ(libcurl.url, c.libcurl_url) << what;
    StreamRoute route = stream_route(state, "http", "tv.lan");
    EXPECT_EQ(route.kind, c.route) << what;
    EXPECT_EQ(route.through_proxy(), c.route != Kind::Direct) << what;
    EXPECT_FALSE(route.desktop) << what;
    // Only an HttpProxy route carries the URL here. The dereference relies on each HttpProxy row
    // in the table having a libcurl_url.
    EXPECT_EQ(route.url, c.route == Kind::HttpProxy ? *c.libcurl_url : "") << what;
    EXPECT_EQ(get_socks_upstream(state).has_value(), c.upstream) << what;
  }
}

// With *.lan on the list, tv.lan gets the default route, the same as with no desktop proxy at all,
// while tv.example gets the desktop's proxy and a route marked as the desktop's.
TEST(ProxyRule, WithoutAProxyInUseAStreamTakesTheDesktopsProxyUnlessItsHostIsExempt) {
  ProxyState state;
  state.set_desktop_proxy({});
  EXPECT_EQ(stream_route(state, "http", "tv.lan"), StreamRoute{});
  state.set_desktop_proxy({.no_proxy = "other.example"});
  EXPECT_EQ(stream_route(state, "http", "tv.lan"), StreamRoute{});
  state.set_desktop_proxy({.http_proxy = "http://desktop:3128", .no_proxy = "*.lan"});
  EXPECT_EQ(stream_route(state, "http", "tv.lan"), StreamRoute{});
  EXPECT_EQ(stream_route(state, "http", "tv.example"),
            (StreamRoute{StreamRoute::Kind::HttpProxy, "http://desktop:3128", {}, true}));
}

// What the HTTP clients hand libcurl for an address, and so what the player follows: the
// address's own variable, else all_proxy, unless the list exempts the host.
TEST(DesktopProxyFor, TheAddresssOwnVariableThenAllProxyUnlessExempt) {
  struct Case {
    DesktopProxy desktop;
    const char* scheme;
    const char* host;
    const char* chosen;
  };
  // An https address with only http_proxy set gets nothing: one scheme's variable does not stand
  // in for another's, and rtsp is reached through all_proxy. When both fit, the specific one wins,
  // so https with s:2 and a:3 takes s:2. The exemption rules are those of no_proxy_matches:
  // example covers tv.example, but 1 does not cover 127.0.0.1.
  const Case cases[] = {
      {{.http_proxy = "h:1"}, "http", "tv.example", "h:1"},
      {{.http_proxy = "h:1"}, "HTTP", "tv.example", "h:1"},
      {{.http_proxy = "h:1"}, "https", "tv.example", ""},
      {{.https_proxy = "s:2"}, "https", "tv.example", "s:2"},
      {{.https_proxy = "s:2"}, "http", "tv.example", ""},
      {{.http_proxy = "h:1", .https_proxy = "s:2", .all_proxy = "a:3"}, "https", "tv", "s:2"},
      {{.http_proxy = "h:1", .all_proxy = "a:3"}, "https", "tv.example", "a:3"},
      {{.https_proxy = "s:2", .all_proxy = "a:3"}, "http", "tv.example", "a:3"},
      {{.http_proxy = "h:1", .all_proxy = "a:3"}, "rtsp", "tv.example", "a:3"},
      {{.http_proxy = "h:1", .https_proxy = "s:2"}, "rtmp", "tv.example", ""},
      {{.http_proxy = "h:1", .no_proxy = "example"}, "http", "tv.example", ""},
      {{.all_proxy = "a:3", .no_proxy = "127.0.0.1"}, "https", "[::1]", "a:3"},
      {{.http_proxy = "h:1", .no_proxy = "1"}, "http", "127.0.0.1", "h:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(desktop_proxy_for(c.desktop, c.scheme, c.host), c.chosen)
        << c.scheme << "://" << c.host << " with " << c.desktop.http_proxy << " | "
        << c.desktop.https_proxy << " | " << c.desktop.all_proxy;
}

// A desktop proxy value as libcurl reads it.
TEST(ParseProxyValue, Table) {
  struct Row {
    const char* value;
    std::optional<ProxyEndpoint> endpoint;
  };
  using E = ProxyEndpoint;
  // Without a port, https gets 443 and the other schemes here 1080, plain http included.
  // Credentials are split before they are decoded: u%40x:p%3A%2F%25%zz gives the user u@x and the
  // password p:/%%zz, where %zz is no valid escape and stays. The first colon divides them, so
  // u:p:q has the password p:q. Refused values include ports outside 1 to 65535, a second raw @,
  // white space, and credentials that decode to control bytes, such as %0d%0a.
  const Row rows[] = {
      {"127.0.0.1:3128", E{"http", "127.0.0.1", 3128}},
      {"http://127.0.0.1:3128", E{"http", "127.0.0.1", 3128}},
      {"HTTP://Proxy.Lan:3128/", E{"http", "Proxy.Lan", 3128}},
      {"http://proxy.lan:3128/any/path?q#f", E{"http", "proxy.lan", 3128}},
      {"proxy.lan", E{"http", "proxy.lan", 1080}},
      {"proxy.lan:", E{"http", "proxy.lan", 1080}},
      {"https://proxy.lan", E{"https", "proxy.lan", 443}},
      {"socks5h://proxy.lan", E{"socks5h", "proxy.lan", 1080}},
      {"[::1]:8080", E{"http", "::1", 8080}},
      {"socks4a://[fd00::1]", E{"socks4a", "fd00::1", 1080}},
      {"user@h:1", E{"http", "h", 1, "user", std::nullopt}},
      {"user:@h:1", E{"http", "h", 1, "user", ""}},
      {":pw@h:1", E{"http", "h", 1, "", "pw"}},
      {"u%40x:p%3A%2F%25%zz@h:1", E{"http", "h", 1, "u@x", "p:/%%zz"}},
      {"u:p:q@h:1", E{"http", "h", 1, "u", "p:q"}},
      {"u:%C3%A9@h:1", E{"http", "h", 1, "u", "\xc3\xa9"}},
      {"", std::nullopt},
      {"http://", std::nullopt},
      {"http://:3128", std::nullopt},
      {"h:0", std::nullopt},
      {"h:65536", std::nullopt},
      {"h:99999999", std::nullopt},
      {"h:-1", std::nullopt},
      {"h:1:2", std::nullopt},
      {"h:12ab", std::nullopt},
      {"u@x@h:1", std::nullopt},
      {"h h:1", std::nullopt},
      {" h:1", std::nullopt},
      {"h:1\n", std::nullopt},
      {"[::1:8080", std::nullopt},
      {"[::1]x", std::nullopt},
      {"[nothost]:1", std::nullopt},
      {"1http://h:1", std::nullopt},
      {"u:%0d%0a@h:1", std::nullopt},
      {"u%00:p@h:1", std::nullopt},
      {"h%2f:1", std::nullopt},
  };
  // Flattens an endpoint to one line so a mismatch prints as readable text. A missing credential
  // shows as - and an empty one as nothing, which keeps them apart as long as no row uses a bare -
  // itself.
  auto text = [](const std::optional<ProxyEndpoint>& e) {
    if (!e) return std::string("none");
    return e->scheme + " " + e->host + " " + std::to_string(e->port) + " " +
           e->username.value_or("-") + " " + e->password.value_or("-");
  };
  for (const Row& row : rows)
    EXPECT_EQ(text(parse_proxy_value(row.value)), text(row.endpoint)) << row.value;
}

// Ranges whose prefix ends inside an address's last byte, or at its end, hold only the
// addresses that share every bit of it.
TEST(NoProxyMatches, RangesReachIntoTheLastByte) {
  struct Row {
    const char* range;
    const char* host;
    bool holds;
  };
  const Row rows[] = {
      {"10.0.0.1/32", "10.0.0.1", true},
      {"10.0.0.1/32", "10.0.0.2", false},
      {"10.0.0.1/32", "10.0.0.0", false},
      {"10.0.0.0/31", "10.0.0.1", true},
      {"10.0.0.0/31", "10.0.0.2", false},
      {"192.168.1.0/25", "192.168.1.100", true},
      {"192.168.1.0/25", "192.168.1.127", true},
      {"192.168.1.0/25", "192.168.1.128", false},
      {"192.168.1.0/25", "192.168.1.200", false},
      {"192.168.1.128/26", "192.168.1.191", true},
      {"192.168.1.128/26", "192.168.1.192", false},
      {"10.0.0.0/9", "10.127.0.1", true},
      {"10.0.0.0/9", "10.128.0.1", false},
      {"10.0.0.0/0", "203.0.113.9", true},
      {"10.0.0.0/33", "10.0.0.0", false},
      {"fd00::1/128", "[fd00::1]", true},
      {"fd00::1/128", "[fd00::2]", false},
      {"fd00::1/128", "fd00::3", false},
      {"fd00::/127", "[fd00::1]", true},
      {"fd00::/127", "[fd00::2]", false},
      {"fd00::/121", "[fd00::7f]", true},
      {"fd00::/121", "[fd00::80]", false},
      {"fd00::/129", "[fd00::]", false},
      {"10.0.0.0/8", "[::ffff:10.0.0.1]", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(no_proxy_matches(row.range, row.host), row.holds) << row.range << " / " << row.host;
}

// A match means the host skips the desktop's proxy, so one match too many sends traffic direct
// that should have gone through it.
TEST(NoProxyMatches, Table) {
  struct Row {
    const char* list;
    const char* host;
    bool matches;
  };
  const Row rows[] = {
      {"*", "anything.example", true},
      {"", "example.com", false},
      {"example.com", "example.com", true},
      {"example.com", "img.example.com", true},
      {".example.com", "img.example.com", true},
      {"example.com", "badexample.com", false},
      {"localhost, 127.0.0.1", "127.0.0.1", true},
      {"localhost 127.0.0.1", "LOCALHOST", true},
      {"10.0.0.0/8", "10.1.2.3", true},
      {"10.0.0.0/8", "11.1.2.3", false},
      {"::1", "[::1]", true},
      {"fd00::/8", "[fd12::1]", true},
      {"example.com", "example.com.", true},
      // What libcurl or FFmpeg would have exempted on its own: a leading "*" or "*." names the
      // domain and every name under it, case and a closing full stop aside.
      {"*.lan", "tv.lan", true},
      {"*lan", "tv.lan", true},
      {"*.lan", "lan", true},
      {"*.tv.lan", "tv.lan", true},
      {"*.LAN", "Tv.Lan.", true},
      {"lan.", "tv.lan", true},
      {"other.example *.lan", "tv.lan", true},
      {"other.example\t*lan", "tv.lan", true},
      {"other.example,*", "tv.lan", true},
      {"127.0.0.0/8", "127.0.0.1", true},
      // Neither reads these as the domain.
      {"*lan", "tvlan", false},
      {"*.lan", "tv.lan.example", false},
      {"**.lan", "tv.lan", false},
      {"*.*.lan", "tv.lan", false},
      {"tv.lan:80", "tv.lan", false},
      {"127.0.0.1:80", "127.0.0.1", false},
      {"*.lan", "", false},
      // An address is exempted only by itself or a range that holds it, never as though its
      // last bytes were a name's last labels; a name never by an address.
      {"0.0.1", "127.0.0.1", false},
      {"0.1", "127.0.0.1", false},
      {"1", "127.0.0.1", false},
      {".1", "127.0.0.1", false},
      {"*.1", "127.0.0.1", false},
      {"0.0.1", "10.0.0.1", false},
      {"0.0.1", "tv.0.0.1", false},
      {"0.0.0.1", "tv.0.0.0.1", false},
      {"127.0.0.1", "tv.127.0.0.1", false},
      {"10.0.0.0/8", "tv.10.0.0.1", false},
      {"1", "::1", false},
      {"1", "[::1]", false},
      {":1", "[::1]", false},
      {"[::1]", "::1", true},
      {"0:0::1", "[::1]", true},
      {"::1", "tv.lan", false},
      {"127.0.0.1", "127.0.0.1.", true},
      {"10.0.0.1", "010.0.0.1", false},
      // Numbers a resolver reads as an IPv4 address are that address, not a name.
      {"1", "127.1", false},
      {"0.1", "127.0.1", false},
      {"127.0.0.1", "127.1", true},
      {"127.0.0.0/8", "2130706433", true},
      {"127.0.0.1", "0x7f.1", true},
      {"127.1", "127.0.0.1", false},
      {"2130706433", "127.0.0.1", false},
      // Names that only begin like numbers stay names.
      {"example", "1.example", true},
      {"123.cafe", "tv.123.cafe", true},
      {"cafe", "123.cafe", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(no_proxy_matches(row.list, row.host), row.matches) << row.list << " / " << row.host;
}

}  // namespace
}  // namespace lumora::proxy
