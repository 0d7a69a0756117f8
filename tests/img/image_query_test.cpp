// The img scheme's query rules and the vetting of image URLs, with and without a proxy in use.
#include <gtest/gtest.h>

#include "img/image_proxy.hpp"

namespace lumora::img {
namespace {

TEST(ImageQueryValue, Table) {
  struct Row {
    const char* uri;
    std::optional<std::string> u;
  };
  const Row rows[] = {
      {"img://localhost/", std::nullopt},
      {"img://localhost/?", std::nullopt},
      {"img://localhost/?x=1&U=http%3A%2F%2Fa.example%2Fa.png", std::nullopt},
      {"img://localhost/?u=http%3A%2F%2Fa.example%2Fa.png", "http://a.example/a.png"},
      {"img://localhost/?x=1&u=http%3A%2F%2Fa.example%2F&u=ignored", "http://a.example/"},
      {"img://localhost/?u=&u=http%3A%2F%2Fa.example%2Fa.png", ""},
      {"img://localhost/?u", ""},
      {"img://localhost/?&&u=a+b%20c", "a b c"},
      {"img://localhost/?u=%E2%82%AC", "\xE2\x82\xAC"},
      {"img://localhost/?u=%FF", "\xEF\xBF\xBD"},
      {"img://localhost/?u=100%", "100%"},
      {"img://localhost/?u=%zz", "%zz"},
      {"img://localhost/?%75=x", "x"},
      {"img://localhost/?u=a%26b&v=2", "a&b"},
      {"img://localhost/?u=a#frag", "a"},
      {"http://img.localhost/?u=http%3A%2F%2Fa.example%2F", "http://a.example/"},
  };
  for (const auto& row : rows) EXPECT_EQ(image_query_value(row.uri), row.u) << row.uri;
}

class VetImageUrl : public ::testing::Test {
 protected:
  // Every name answers with zone's addresses; lookups are recorded.
  net::HostResolver resolver(std::vector<std::string> zone) {
    return [this, zone](const std::string& host) -> Result<std::vector<asio::ip::address>> {
      looked_up.push_back(host);
      if (host == "nxdomain.example") return Err("Name or service not known");
      std::vector<asio::ip::address> out;
      for (const auto& text : zone) out.push_back(asio::ip::make_address(text));
      return out;
    };
  }
  std::vector<std::string> looked_up;
  proxy::ProxyState proxy_state;
};

TEST_F(VetImageUrl, RefusalsWithoutProxy) {
  auto resolve = resolver({"93.184.216.34"});
  struct Row {
    const char* u;
    const char* error;
  };
  const Row rows[] = {
      {"", "URL no válida"},
      {"not a url", "URL no válida"},
      {"/relative.png", "URL no válida"},
      {"data:image/png;base64,AAAA", "URL no válida"},
      {"file:///etc/passwd", "esquema no permitido"},
      {"ftp://a.example/a.png", "esquema no permitido"},
      {"gopher://a.example/", "esquema no permitido"},
      {"http://127.0.0.1/a.png", "host interno no permitido"},
      {"http://10.0.0.1/", "host interno no permitido"},
      {"http://169.254.169.254/latest/meta-data/", "host interno no permitido"},
      {"http://2130706433/", "host interno no permitido"},
      {"http://0x7f.1/", "host interno no permitido"},
      {"http://127.0.0.1./", "host interno no permitido"},
      {"http://0/", "host interno no permitido"},
      {"http://[::1]:8080/", "host interno no permitido"},
      {"http://[fd00::1]/", "host interno no permitido"},
      {"http://[::ffff:127.0.0.1]/", "host interno no permitido"},
      {"http://[fe80::1%25eth0]/", "host interno no permitido"},
      {"http://localhost/", "host interno no permitido"},
      {"http://LOCALHOST./", "host interno no permitido"},
      {"http://printer.lan/", "host interno no permitido"},
      {"http://metadata.google.internal/", "host interno no permitido"},
      {"http://user:secret@127.0.0.1/", "host interno no permitido"},
      {"http://1.2.3.999/", "URL no válida"},
      {"http://nxdomain.example/", "Name or service not known"},
  };
  for (const auto& row : rows) {
    auto vetted = vet_image_url(row.u, proxy_state, resolve);
    ASSERT_FALSE(vetted) << row.u;
    EXPECT_EQ(vetted.error(), row.error) << row.u;
  }
  EXPECT_EQ(looked_up, std::vector<std::string>{"nxdomain.example"});
}

TEST_F(VetImageUrl, NameWithoutProxyIsLookedUpAndPinned) {
  auto vetted = vet_image_url("https://Img.Example/a.png", proxy_state,
                              resolver({"93.184.216.34", "8.8.8.8"}));
  ASSERT_TRUE(vetted) << vetted.error();
  ASSERT_TRUE(vetted->pinned);
  EXPECT_EQ(vetted->pinned->host, "Img.Example");
  ASSERT_EQ(vetted->pinned->addrs.size(), 2u);
  EXPECT_EQ(vetted->pinned->addrs[1].port(), 443);

  auto mixed =
      vet_image_url("http://img.example/", proxy_state, resolver({"93.184.216.34", "192.168.1.2"}));
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error(), "host interno no permitido");
  auto empty = vet_image_url("http://img.example/", proxy_state, resolver({}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "host sin direcciones");
}

TEST_F(VetImageUrl, WithProxyNamesGoUnresolvedButAddressesAreStillJudged) {
  proxy::set_proxy_config(proxy_state, proxy::ProxyConfig{true, "http", "127.0.0.1", 3128, {}, {}});
  auto resolve = resolver({"127.0.0.1"});
  auto named = vet_image_url("http://img.example/a.png", proxy_state, resolve);
  ASSERT_TRUE(named) << named.error();
  EXPECT_FALSE(named->pinned);
  EXPECT_TRUE(looked_up.empty());
  for (const char* u : {"http://10.0.0.1/", "http://[::1]:8080/", "http://[fd00::1]/",
                        "http://0x7f.1/", "http://localhost/", "http://a.local/"}) {
    auto vetted = vet_image_url(u, proxy_state, resolve);
    ASSERT_FALSE(vetted) << u;
    EXPECT_EQ(vetted.error(), "host interno no permitido") << u;
  }
  auto public_ip = vet_image_url("http://8.8.8.8:81/x", proxy_state, resolve);
  ASSERT_TRUE(public_ip);
  // A record that gives no proxy URL (disabled) means names are looked up again.
  proxy::set_proxy_config(proxy_state,
                          proxy::ProxyConfig{false, "http", "127.0.0.1", 3128, {}, {}});
  EXPECT_FALSE(vet_image_url("http://img.example/a.png", proxy_state, resolve));
  EXPECT_EQ(looked_up, std::vector<std::string>{"img.example"});
  ASSERT_TRUE(public_ip);
  ASSERT_TRUE(public_ip->pinned);
  EXPECT_EQ(public_ip->pinned->addrs.at(0).port(), 81);
}

}  // namespace
}  // namespace lumora::img
