// The proxy in use: the SOCKS upstream derived from it and what set_proxy_config resets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "proxy/proxy_record.hpp"
#include "proxy/proxy_state.hpp"

namespace lumora::proxy {
namespace {

TEST(SocksUpstream, NoneWithoutAProxyInUse) {
  ProxyState state;
  EXPECT_FALSE(get_socks_upstream(state));
  EXPECT_FALSE(state.current());
  EXPECT_FALSE(state.proxy_url());
}

TEST(SocksUpstream, FollowsTheRecordInUse) {
  struct Case {
    const char* name;
    ProxyConfig config;
    std::optional<SocksUpstream> upstream;
  };
  const std::vector<Case> cases = {
      {"disabled", record(false, "socks5", "h", 1080), std::nullopt},
      {"blank_host", record(true, "socks5", "   ", 1080), std::nullopt},
      {"port_0", record(true, "socks5", "h", 0), std::nullopt},
      {"http", record(true, "http", "h", 8080), std::nullopt},
      {"upper_case_scheme", record(true, "SOCKS5", "h", 1080), std::nullopt},
      {"empty_scheme", record(true, "", " h ", 1080), SocksUpstream{"h", 1080}},
      {"socks4", record(true, "socks4", "h", 1), SocksUpstream{"h", 1, {}, {}, "socks4"}},
      {"socks4a", record(true, "socks4a", "h", 1), SocksUpstream{"h", 1, {}, {}, "socks4a"}},
      {"credentials_copied", record(true, "socks5h", "h", 9, "u", "p@ss"),
       SocksUpstream{"h", 9, "u", "p@ss", "socks5h"}},
      {"empty_credentials_stay_present", record(true, "socks5", "h", 9, "", ""),
       SocksUpstream{"h", 9, "", ""}},
  };
  ProxyState state;
  for (const auto& c : cases) {
    set_proxy_config(state, c.config);
    EXPECT_EQ(get_socks_upstream(state), c.upstream) << c.name;
    EXPECT_EQ(state.current(), c.config) << c.name << ": kept as received, host untrimmed";
  }
}

// Without a proxy in use the bridge dials the desktop's SOCKS proxy for the target's scheme
// (a tunnel is an https stream's), credentials decoded; a proxy in use always wins.
TEST(SocksUpstream, WithoutAProxyInUseTheDesktopsSocksProxyForTheTargetsScheme) {
  struct Case {
    DesktopProxy desktop;
    const char* scheme;
    std::optional<SocksUpstream> upstream;
  };
  const Case cases[] = {
      {{.http_proxy = "socks5://u%40x:p%3A@127.0.0.1:1081"},
       "http",
       SocksUpstream{"127.0.0.1", 1081, "u@x", "p:", "socks5"}},
      {{.http_proxy = "SOCKS5H://user@h"}, "http", SocksUpstream{"h", 1080, "user", {}, "socks5h"}},
      {{.http_proxy = "socks5://h:1"}, "https", std::nullopt},
      {{.http_proxy = "socks5://h:1", .all_proxy = "socks4a://a:2"},
       "https",
       SocksUpstream{"a", 2, {}, {}, "socks4a"}},
      {{.https_proxy = "socks4://[::1]:3"}, "https", SocksUpstream{"::1", 3, {}, {}, "socks4"}},
      {{.http_proxy = "http://h:1"}, "http", std::nullopt},
      {{.http_proxy = "h:1"}, "http", std::nullopt},
      {{.http_proxy = "socks9://h:1"}, "http", std::nullopt},
      {{.http_proxy = "socks5://h:0"}, "http", std::nullopt},
      // The list was the player's to apply, to the stream as a whole.
      {{.http_proxy = "socks5://h:1", .no_proxy = "*"},
       "http",
       SocksUpstream{"h", 1, {}, {}, "socks5"}},
  };
  for (const Case& c : cases) {
    ProxyState state;
    state.set_desktop_proxy(c.desktop);
    EXPECT_EQ(get_socks_upstream(state, c.scheme), c.upstream)
        << c.desktop.http_proxy << " | " << c.desktop.https_proxy << " | " << c.desktop.all_proxy
        << " for " << c.scheme;
    set_proxy_config(state, record(false, "socks5", "own", 9));  // disabled: still the desktop's
    EXPECT_EQ(get_socks_upstream(state, c.scheme), c.upstream) << c.desktop.http_proxy;
    set_proxy_config(state, record(true, "http", "own", 9));
    EXPECT_EQ(get_socks_upstream(state, c.scheme), std::nullopt) << c.desktop.http_proxy;
    set_proxy_config(state, record(true, "socks5", "own", 9));
    EXPECT_EQ(get_socks_upstream(state, c.scheme), (SocksUpstream{"own", 9}))
        << c.desktop.http_proxy;
  }
}

// Start-up takes every desktop proxy variable out of the environment, each the lower-case name
// first and an empty value counting as unset, as the HTTP clients read them.
TEST(DesktopProxyVariables, TakenOutOfTheEnvironmentLowerCaseFirst) {
  const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                               "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  for (const char* name : names) unsetenv(name);
  setenv("http_proxy", "", 1);
  setenv("HTTP_PROXY", "127.0.0.1:1", 1);
  setenv("https_proxy", "127.0.0.1:2", 1);
  setenv("HTTPS_PROXY", "127.0.0.1:9", 1);
  setenv("ALL_PROXY", "socks5://127.0.0.1:3", 1);
  setenv("no_proxy", "tv.lan", 1);
  setenv("NO_PROXY", "*", 1);
  const DesktopProxy expected{"127.0.0.1:1", "127.0.0.1:2", "socks5://127.0.0.1:3", "tv.lan"};
  EXPECT_EQ(read_desktop_proxy_from_environment(), expected);
  EXPECT_EQ(take_desktop_proxy_from_environment(), expected);
  for (const char* name : names) EXPECT_EQ(std::getenv(name), nullptr) << name;
}

// Records the hooks' calls, and what each saw of the proxy in use when it ran.
struct HookLog {
  std::vector<std::string> calls;
  void attach(ProxyState& state) {
    state.set_bridge_stopper([this, &state] { note("bridge", state); });
    state.add_cache_reset([this, &state] { note("api_client", state); });
    state.add_cache_reset([this, &state] { note("media_client", state); });
  }
  void note(const std::string& what, ProxyState& state) {
    // Reading the proxy here would deadlock if set_proxy_config still held its lock.
    auto url = state.proxy_url();
    calls.push_back(what + "=" + url.value_or("none"));
  }
};

// The bridge is stopped while the old record is still in use; the caches are emptied once the
// new one is.
TEST(SetProxyConfig, StopsTheBridgeFirstUnlessTheNewRecordIsSocksAndEmptiesBothCaches) {
  ProxyState state;
  HookLog hooks;
  hooks.attach(state);

  set_proxy_config(state, record(true, "socks5", "a", 1));
  EXPECT_EQ(hooks.calls,
            (std::vector<std::string>{"api_client=socks5://a:1", "media_client=socks5://a:1"}));

  hooks.calls.clear();
  set_proxy_config(state, record(true, "", "b", 2));  // SOCKS to SOCKS: the bridge stays
  EXPECT_EQ(hooks.calls,
            (std::vector<std::string>{"api_client=socks5://b:2", "media_client=socks5://b:2"}));

  hooks.calls.clear();
  set_proxy_config(state, record(true, "http", "c", 3));  // SOCKS to HTTP
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"bridge=socks5://b:2", "api_client=http://c:3",
                                                   "media_client=http://c:3"}));

  hooks.calls.clear();
  set_proxy_config(state, record(false, "socks5", "d", 4));  // HTTP to disabled
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"bridge=http://c:3", "api_client=none",
                                                   "media_client=none"}));

  hooks.calls.clear();
  set_proxy_config(state, record(true, "SOCKS5", "d", 4));  // the scheme's bytes are exact
  ASSERT_EQ(hooks.calls.size(), 3u);
  EXPECT_EQ(hooks.calls[0], "bridge=none");
}

TEST(SetProxyConfig, WorksWithoutHooks) {
  ProxyState state;
  set_proxy_config(state, record(true, "http", "h", 1));
  EXPECT_EQ(state.proxy_url(), "http://h:1");
}

TEST(SetProxyConfig, ReadersSeeWholeRecordsWhileItChanges) {
  ProxyState state;
  const ProxyConfig first = record(true, "socks5", "first.example", 1111, "u1", "p1");
  const ProxyConfig second = record(true, "socks5h", "second.example", 2222, "u2", "p2");
  set_proxy_config(state, first);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        auto up = get_socks_upstream(state);
        bool whole =
            up && ((up->host == "first.example" && up->port == 1111 && up->password == "p1") ||
                   (up->host == "second.example" && up->port == 2222 && up->password == "p2"));
        if (!whole) ++torn;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) set_proxy_config(state, i % 2 ? first : second);
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace lumora::proxy
