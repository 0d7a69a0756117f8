// Tables for the address guard: public addresses, internal names, pinned addresses, the media
// redirect policy with a fake resolver, URL host reading and the environment's proxy for a URL.
#include <gtest/gtest.h>

#include <map>

#include "net/address_guard.hpp"
#include "net/http_client.hpp"
#include "net/http_url.hpp"

namespace lumora::net {
namespace {

// Tests the guard from its parts up to the whole: single addresses and names, then the list of
// pinned endpoints, then the redirect decision, which needs them all. The helpers ip and url turn
// a row's text into the types the guard takes; make_address throws on text it can't read, so a
// mistyped address fails its test. Lambdas take the place of name resolution, and two of them
// record the names asked, which shows what was never looked up. URL reading and the choice of
// proxy have tables of their own at the end.
asio::ip::address ip(const std::string& text) {
  return asio::ip::make_address(text);
}

TEST(IsPublicIp, Table) {
  struct Row {
    const char* address;
    bool is_public;
  };
  const Row rows[] = {
      {"0.0.0.0", false},
      {"0.9.9.9", false},
      {"10.0.0.1", false},
      {"10.255.255.255", false},
      {"100.1.2.3", false},
      {"100.64.0.1", false},
      {"100.255.0.1", false},
      {"101.0.0.1", true},
      {"99.255.255.255", true},
      {"127.0.0.1", false},
      {"127.255.0.9", false},
      {"169.254.169.254", false},
      {"169.253.0.1", true},
      {"169.255.0.1", true},
      {"172.15.255.255", true},
      {"172.16.0.0", false},
      {"172.31.255.255", false},
      {"172.32.0.0", true},
      {"192.0.2.9", false},
      {"192.0.3.1", true},
      {"192.168.1.1", false},
      {"192.169.0.1", true},
      {"198.51.100.7", false},
      {"198.51.101.1", true},
      {"203.0.113.1", false},
      {"203.0.114.1", true},
      {"198.18.0.1", true},
      {"198.19.255.254", true},
      {"224.0.0.1", true},
      {"240.0.0.1", true},
      {"255.255.255.254", true},
      {"255.255.255.255", false},
      {"8.8.8.8", true},
      {"::", false},
      {"::1", false},
      {"fe80::1", false},
      {"febf::1", false},
      {"fec0::1", true},
      {"fc00::1", false},
      {"fd00::1", false},
      {"fdff::1", false},
      {"fe00::1", true},
      {"ff02::1", true},
      {"2001:db8::1", true},
      {"2606:4700::1", true},
      {"::2", true},
      {"::127.0.0.1", true},
      {"::ffff:127.0.0.1", false},
      {"::ffff:10.1.1.1", false},
      {"::ffff:8.8.8.8", true},
      {"::ffff:0.0.0.0", false},
      {"::ffff:169.254.1.1", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(is_public_ip(ip(row.address)), row.is_public) << row.address;
}

// Case and trailing dots don't count, so "localhost.." is blocked as localhost is. A suffix needs
// its dot: "printer.LAN" is blocked, while "mylan" and a bare "lan" are not. Names such as
// kubernetes are matched whole, which lets "kubernetes.default" pass.
TEST(IsBlockedHostname, Table) {
  struct Row {
    const char* host;
    bool blocked;
  };
  const Row rows[] = {
      {"localhost", true},
      {"LocalHost.", true},
      {"localhost..", true},
      {"metadata", true},
      {"METADATA.", true},
      {"kubernetes", true},
      {"ip6-loopback", true},
      {"ip6-localhost", true},
      {"metadata.google.internal", true},
      {"metadata.x.internal", true},
      {"printer.LAN", true},
      {".lan", true},
      {"a.localhost", true},
      {"nas.local", true},
      {"box.home", true},
      {"srv.corp", true},
      {"pc.localdomain", true},
      {"host.internal", true},
      {"local", false},
      {"lan", false},
      {"kubernetes.default", false},
      {"...", false},
      {"", false},
      {"example.com", false},
      {"localhost.example.com", false},
      {"mylan", false},
      {"home", false},
      {"img.example.org", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_blocked_hostname(row.host), row.blocked) << row.host;
}

// Brackets around an IPv6 address are optional. Short IPv4 forms such as "1.2.3" are not read
// here; parse_url turns those into four numbers before a URL's host gets this far.
TEST(HostAsIp, ReadsLiteralsOnly) {
  EXPECT_EQ(host_as_ip("[::1]"), ip("::1"));
  EXPECT_EQ(host_as_ip("[fd00::1]"), ip("fd00::1"));
  EXPECT_EQ(host_as_ip("::ffff:127.0.0.1"), ip("::ffff:127.0.0.1"));
  EXPECT_EQ(host_as_ip("10.0.0.1"), ip("10.0.0.1"));
  EXPECT_FALSE(host_as_ip("example.com"));
  EXPECT_FALSE(host_as_ip("[example]"));
  EXPECT_FALSE(host_as_ip("1.2.3"));
  EXPECT_FALSE(host_as_ip(""));
}

net::ParsedUrl url(const std::string& text) {
  auto parsed = net::parse_url(text);
  // An ASSERT can't be used in a function that returns a value, so a bad URL is reported here and
  // the caller goes on with an empty one.
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(net::ParsedUrl{});
}

TEST(BuildPinnedAddrs, Table) {
  struct Row {
    const char* url;
    std::vector<std::string> ips;
    // nullopt: no pinned result is expected.
    std::optional<std::string> host;
    std::vector<std::string> endpoints;  // "address port"
  };
  const Row rows[] = {
      {"https://img.example.com/a.png",
       {"93.184.216.34"},
       "img.example.com",
       {"93.184.216.34 443"}},
      {"http://img.example.com:8080/a.png",
       {"93.184.216.34"},
       "img.example.com",
       {"93.184.216.34 8080"}},
      {"http://cdn.example/",
       {"1.1.1.1", "2606:4700::1", "1.1.1.1"},
       "cdn.example",
       {"1.1.1.1 80", "2606:4700::1 80", "1.1.1.1 80"}},
      {"http://[2606:4700::1]/", {"2606:4700::1"}, "[2606:4700::1]", {"2606:4700::1 80"}},
      {"ws://a.example/", {"8.8.8.8"}, "a.example", {"8.8.8.8 80"}},
      {"wss://a.example/", {"8.8.8.8"}, "a.example", {"8.8.8.8 443"}},
      {"ftp://a.example/", {"8.8.8.8"}, "a.example", {"8.8.8.8 21"}},
      {"gopher://a.example/", {"8.8.8.8"}, std::nullopt, {}},
      {"gopher://a.example:70/", {"8.8.8.8"}, "a.example", {"8.8.8.8 70"}},
  };
  for (const auto& row : rows) {
    std::vector<asio::ip::address> ips;
    for (const auto& text : row.ips) ips.push_back(ip(text));
    auto pinned = build_pinned_addrs(url(row.url), ips);
    // Must stop the test on a mismatch, since both optionals are read below.
    ASSERT_EQ(pinned.has_value(), row.host.has_value()) << row.url;
    if (!pinned) continue;
    EXPECT_EQ(pinned->host, *row.host);
    std::vector<std::string> endpoints;
    for (const auto& endpoint : pinned->addrs)
      endpoints.push_back(endpoint.address().to_string() + " " + std::to_string(endpoint.port()));
    EXPECT_EQ(endpoints, row.endpoints) << row.url;
  }
}

TEST(MediaRedirectPolicy, FakeResolverTable) {
  // mixed.example has a public and an internal address, and the one internal address is enough to
  // refuse it. empty.example resolves to nothing and is refused too, with the same text as a name
  // whose lookup fails.
  std::map<std::string, std::vector<std::string>> zone = {
      {"cdn.example", {"93.184.216.34"}},
      {"mixed.example", {"93.184.216.34", "10.0.0.7"}},
      {"loop.example", {"127.0.0.1"}},
      {"v6loop.example", {"::1"}},
      {"empty.example", {}},
  };
  std::vector<std::string> asked;
  HostResolver resolve = [&](const std::string& host) -> Result<std::vector<asio::ip::address>> {
    asked.push_back(host);
    auto found = zone.find(host);
    if (found == zone.end()) return Err("Name or service not known");
    std::vector<asio::ip::address> out;
    for (const auto& text : found->second) out.push_back(ip(text));
    return out;
  };
  struct Row {
    // How many URLs were visited before next, the starting one included. 1 is thus the first
    // redirect; 3 is still followed and 4 is too many.
    int previous;
    const char* next;
    const char* error;  // nullptr: follow
  };
  // The ftp row with 4 previous URLs expects the error for too many redirects, so the count is
  // judged before the scheme. Numeric hosts reach the policy already rewritten by parse_url:
  // 2130706433 is 127 * 2^24 + 1, which is 127.0.0.1.
  const Row rows[] = {
      {1, "http://cdn.example/a.png", nullptr},
      {3, "https://cdn.example/a.png", nullptr},
      {4, "https://cdn.example/a.png", "demasiados redirects"},
      {4, "ftp://cdn.example/a.png", "demasiados redirects"},
      {1, "ftp://cdn.example/a.png", "esquema de redirect no permitido"},
      {1, "file:///etc/passwd", "esquema de redirect no permitido"},
      {1, "gopher://cdn.example/", "esquema de redirect no permitido"},
      {1, "http://127.0.0.1/", "redirect a host interno"},
      {1, "http://2130706433/", "redirect a host interno"},
      {1, "http://0x7f.1/", "redirect a host interno"},
      {1, "http://127.0.0.1./", "redirect a host interno"},
      {1, "http://[::1]:8080/", "redirect a host interno"},
      {1, "http://[fd00::1]/", "redirect a host interno"},
      {1, "http://[::ffff:127.0.0.1]/", "redirect a host interno"},
      {1, "http://169.254.169.254/latest/meta-data/", "redirect a host interno"},
      {1, "http://METADATA./", "redirect a host interno"},
      {1, "http://localhost:80/", "redirect a host interno"},
      {1, "http://printer.lan/", "redirect a host interno"},
      {1, "http://mixed.example/", "redirect a host interno"},
      {1, "http://loop.example/", "redirect a host interno"},
      {1, "http://LOOP.example./", "redirect a host interno"},
      {1, "http://v6loop.example/", "redirect a host interno"},
      {1, "http://empty.example/", "redirect a host interno"},
      {1, "http://unknown.example/", "redirect a host interno"},
      {1, "http://8.8.8.8/", nullptr},
      {1, "http://[2606:4700::1]/", nullptr},
      // Every later hop is checked as the first one is.
      {2, "http://cdn.example/a.png", nullptr},
      {2, "ftp://cdn.example/a.png", "esquema de redirect no permitido"},
      {3, "file:///etc/passwd", "esquema de redirect no permitido"},
      {2, "http://127.0.0.1/", "redirect a host interno"},
      {3, "http://127.0.0.1/", "redirect a host interno"},
      {2, "http://[::1]:8080/", "redirect a host interno"},
      {3, "http://0x7f.1/", "redirect a host interno"},
      {2, "http://localhost/", "redirect a host interno"},
      {3, "http://printer.lan/", "redirect a host interno"},
      {2, "http://loop.example/", "redirect a host interno"},
      {3, "http://mixed.example/", "redirect a host interno"},
      {3, "http://unknown.example/", "redirect a host interno"},
  };
  for (const auto& row : rows) {
    // Only the length of the list varies; the same URL repeated is not refused as a loop.
    std::vector<std::string> previous(row.previous, "http://start.example/");
    auto decision = media_redirect_policy(previous, url(row.next), false, resolve);
    if (row.error) {
      ASSERT_FALSE(decision) << row.next;
      EXPECT_EQ(decision.error().text, row.error) << row.next;
    } else {
      // The streamed text is evaluated only if the assertion fails, so error() is not called on a
      // success.
      ASSERT_TRUE(decision) << row.next << ": " << decision.error().text;
    }
  }
  // Internal names and IP literals are never looked up; names are asked lower-case, no dots.
  for (const auto& host : asked) {
    EXPECT_NE(host, "localhost");
    EXPECT_NE(host, "metadata");
    EXPECT_NE(host.back(), '.');
  }
  // If nothing had been asked, the loop above would pass without checking a single name.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "loop.example"), asked.end());
}

TEST(MediaRedirectPolicy, PinsTheVettedAddresses) {
  HostResolver resolve = [](const std::string&) -> Result<std::vector<asio::ip::address>> {
    return std::vector<asio::ip::address>{ip("93.184.216.34"), ip("2606:4700::1")};
  };
  auto decision = media_redirect_policy({"http://a.example/"},
                                        url("https://CDN.example:8443/x.png"), false, resolve);
  ASSERT_TRUE(decision);
  // Two levels: a failed result refuses the redirect, while a success with an empty optional
  // follows it unpinned. Here both must hold a value.
  ASSERT_TRUE(decision.value().has_value());
  // The host keeps the URL's spelling, though the name is looked up in lower case.
  EXPECT_EQ(decision.value()->host, "CDN.example");
  ASSERT_EQ(decision.value()->addrs.size(), 2u);
  EXPECT_EQ(decision.value()->addrs[0].port(), 8443);
}

// Through the proxy in use every hop's name is the proxy's to resolve, from the first redirect
// to the last; addresses and internal names are still judged here on every hop.
TEST(MediaRedirectPolicy, ThroughTheProxyNamesAreNeverLookedUp) {
  std::vector<std::string> asked;
  HostResolver resolve = [&](const std::string& host) -> Result<std::vector<asio::ip::address>> {
    asked.push_back(host);
    // Loopback on purpose: if the policy did ask, cdn.example would be refused as internal and its
    // rows would fail too.
    return std::vector<asio::ip::address>{ip("127.0.0.1")};
  };
  struct Row {
    int previous;
    const char* next;
    const char* error;  // nullptr: follow, unpinned
  };
  const Row rows[] = {
      {1, "http://cdn.example/a.png", nullptr},
      {2, "http://cdn.example/a.png", nullptr},
      {3, "https://cdn.example/a.png", nullptr},
      {4, "https://cdn.example/a.png", "demasiados redirects"},
      {2, "ftp://cdn.example/a.png", "esquema de redirect no permitido"},
      {3, "file:///etc/passwd", "esquema de redirect no permitido"},
      {1, "http://127.0.0.1/", "redirect a host interno"},
      {2, "http://127.0.0.1/", "redirect a host interno"},
      {3, "http://127.0.0.1/", "redirect a host interno"},
      {2, "http://[::1]:8080/", "redirect a host interno"},
      {3, "http://[::ffff:127.0.0.1]/", "redirect a host interno"},
      {3, "http://0x7f.1/", "redirect a host interno"},
      {2, "http://localhost/", "redirect a host interno"},
      {3, "http://metadata.google.internal/", "redirect a host interno"},
      {3, "http://8.8.8.8/", nullptr},
  };
  for (const auto& row : rows) {
    std::vector<std::string> previous(row.previous, "http://start.example/");
    auto decision = media_redirect_policy(previous, url(row.next), true, resolve);
    if (row.error) {
      ASSERT_FALSE(decision) << row.previous << " " << row.next;
      EXPECT_EQ(decision.error().text, row.error) << row.previous << " " << row.next;
      continue;
    }
    ASSERT_TRUE(decision) << row.previous << " " << row.next << ": " << decision.error().text;
    // A name goes to the proxy unpinned; an address stays pinned to itself.
    EXPECT_EQ(decision.value().has_value(), host_as_ip(url(row.next).host).has_value()) << row.next;
  }
  EXPECT_TRUE(asked.empty());
}

// A numeric host may have fewer than four parts, in decimal, hexadecimal (0x) or octal (leading
// 0), and the last part fills the bytes that remain: in 0x7f.1 the 1 stands for 0.0.1. So
// 4294967295, or 2^32 - 1, is the largest single number, and one more is unreadable. 08 fails
// because 8 is no octal digit. Percent escapes are decoded first: %31%32%37 is 127. Trailing dots
// go from numeric hosts, but "example.com." keeps its own.
TEST(ParseUrl, NumericIpv4HostsReadAsBrowsersDo) {
  struct Row {
    const char* text;
    const char* host;  // nullptr: unreadable
  };
  const Row rows[] = {
      {"http://2130706433/", "127.0.0.1"},
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://0x7f.1./", "127.0.0.1"},
      {"http://127.1/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://127.0.0.1./", "127.0.0.1"},
      {"http://127.0.0.1../", "127.0.0.1"},
      {"http://0/", "0.0.0.0"},
      {"http://0x0a.0.0.1/", "10.0.0.1"},
      {"http://%31%32%37.0.0.1/", "127.0.0.1"},
      {"http://1.2.3.256/", nullptr},
      {"http://1.2.3.4.5/", nullptr},
      {"http://08.0.0.1/", nullptr},
      {"http://4294967296/", nullptr},
      {"http://4294967295/", "255.255.255.255"},
      {"http://example.com./", "example.com."},
      {"http://1.example/", "1.example"},
      {"http://[::1]:8080/", "[::1]"},
      {"not a url", nullptr},
      {"data:image/png;base64,AAAA", nullptr},
  };
  for (const auto& row : rows) {
    auto parsed = net::parse_url(row.text);
    if (!row.host) {
      EXPECT_FALSE(parsed) << row.text;
      continue;
    }
    ASSERT_TRUE(parsed) << row.text;
    EXPECT_EQ(parsed->host, row.host) << row.text;
  }
}

// One route is changed step by step, so the order of the steps matters: later checks rely on what
// earlier ones set.
TEST(ProxyForUrl, ProxyInUseBeatsTheEnvironment) {
  net::ProxyRoute route;
  route.system = {"http://env-http:1", "http://env-https:2", "http://env-all:3", "*.skip"};
  EXPECT_EQ(*net::proxy_for_url(route, url("http://a.example/")), "http://env-http:1");
  EXPECT_EQ(*net::proxy_for_url(route, url("https://a.example/")), "http://env-https:2");
  // With no proxy for its own scheme, a URL falls back to the one for all schemes.
  route.system.http_proxy.clear();
  EXPECT_EQ(*net::proxy_for_url(route, url("http://a.example/")), "http://env-all:3");
  route.system.no_proxy = "a.example";
  // An exempted host gives a success with empty text, not an error.
  EXPECT_EQ(*net::proxy_for_url(route, url("http://a.example/")), "");
  // no_proxy still names a.example, yet the fixed proxy is used: the environment's exemptions
  // don't apply to it.
  route.fixed = "socks5h://p:1080";
  EXPECT_EQ(*net::proxy_for_url(route, url("http://a.example/")), "socks5h://p:1080");
  // Beats even the fixed proxy still set: the request is refused and does not go out directly.
  route.unusable = true;
  auto refused = net::proxy_for_url(route, url("http://a.example/"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, net::HttpErrorKind::Proxy);
}

}  // namespace
}  // namespace lumora::net
