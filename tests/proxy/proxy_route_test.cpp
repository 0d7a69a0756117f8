// The proxy rule: a record's kind and whether it is in use, what the HTTP clients hand libcurl, a
// stream's route, and the desktop's no_proxy list.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "proxy/proxy_record.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::proxy {
namespace {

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
  state.set_desktop_proxy({"http://desktop:3128", "*"});
  for (const Case& c : cases) {
    set_proxy_config(state, c.config);
    const std::string what = c.config.scheme + " " + (c.config.enabled ? "on" : "off");
    LibcurlProxy libcurl = libcurl_proxy(state);
    EXPECT_EQ(libcurl.in_use, c.route != Kind::Direct) << what;
    EXPECT_EQ(proxy_in_use(state), c.route != Kind::Direct) << what;
    EXPECT_EQ(libcurl.url, c.libcurl_url) << what;
    StreamRoute route = stream_route(state, "tv.lan");
    EXPECT_EQ(route.kind, c.route) << what;
    EXPECT_EQ(route.through_proxy_in_use(), c.route != Kind::Direct) << what;
    EXPECT_EQ(route.url, c.route == Kind::HttpProxy ? *c.libcurl_url : "") << what;
    EXPECT_EQ(get_socks_upstream(state).has_value(), c.upstream) << what;
  }
}

TEST(ProxyRule, WithoutAProxyInUseAStreamTakesTheDesktopsProxyUnlessItsHostIsExempt) {
  ProxyState state;
  EXPECT_EQ(stream_route(state, "tv.lan"), StreamRoute{});
  state.set_desktop_proxy({"", "other.example"});
  EXPECT_EQ(stream_route(state, "tv.lan"), StreamRoute{});
  state.set_desktop_proxy({"http://desktop:3128", "*.lan"});
  EXPECT_EQ(stream_route(state, "tv.lan"), StreamRoute{});
  EXPECT_EQ(stream_route(state, "tv.example"),
            (StreamRoute{StreamRoute::Kind::DesktopProxy, "http://desktop:3128"}));
}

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
  };
  for (const auto& row : rows)
    EXPECT_EQ(no_proxy_matches(row.list, row.host), row.matches) << row.list << " / " << row.host;
}

}  // namespace
}  // namespace lumora::proxy
