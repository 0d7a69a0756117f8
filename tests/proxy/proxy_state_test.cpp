// The proxy in use: the SOCKS upstream derived from it and what set_proxy_config resets.
#include <gtest/gtest.h>

#include <atomic>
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

TEST(SetProxyConfig, StopsTheBridgeUnlessTheNewRecordIsSocksAndEmptiesBothCaches) {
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
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"bridge=http://c:3", "api_client=http://c:3",
                                                   "media_client=http://c:3"}));

  for (const auto& not_socks : {record(false, "socks5", "d", 4), record(true, "SOCKS5", "d", 4)}) {
    hooks.calls.clear();
    set_proxy_config(state, not_socks);
    ASSERT_EQ(hooks.calls.size(), 3u);
    EXPECT_EQ(hooks.calls[0].substr(0, 7), "bridge=");
  }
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
