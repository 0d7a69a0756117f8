// get_proxy and set_proxy through the dispatcher, the vault and the proxy in use.
#include <gtest/gtest.h>

#include "commands/recording_call.hpp"
#include "proxy/proxy_config.hpp"

namespace lumora::commands {
namespace {

using testing::TestApp;

// Replies are compared as text, so the order of the members is part of what the tests expect.
constexpr const char* kDefault =
    R"({"enabled":false,"scheme":"","host":"","port":0,"username":null,"password":null})";

TEST(ProxyCommands, DefaultRecordWhenNothingReadableIsStored) {
  TestApp t;
  // No settings row exists yet, so this is the reply of a fresh installation.
  EXPECT_EQ(t.call("get_proxy", Json::object()).json, kDefault);
  t.exec(R"(INSERT INTO settings (key, value) VALUES ('proxy', '{"enabled":true,"scheme":"http",)"
         R"("host":"h","port":70000}'))");
  // Port 70000 does not fit in 16 bits, which makes the whole stored record unreadable: its
  // enabled, scheme and host are dropped with it, not kept beside a corrected port.
  EXPECT_EQ(t.call("get_proxy", Json::object()).json, kDefault);
}

TEST(ProxyCommands, SetStoresThePasswordInTheVaultAndAppliesTheRecord) {
  TestApp t;
  // The host has blanks around it and the password holds characters with a meaning in URLs; both
  // must come back byte for byte.
  Json config = {{"config",
                  {{"enabled", true},
                   {"scheme", "socks5h"},
                   {"host", " 127.0.0.1 "},
                   {"port", 1080},
                   {"username", "u"},
                   {"password", "p@ss:%41/?#"}}}};
  EXPECT_EQ(t.call("set_proxy", config).json, "null");
  // The settings row keeps null in place of the password, whose text is found only in the vault.
  EXPECT_EQ(t.query_text("SELECT value FROM settings WHERE key = 'proxy'"),
            R"({"enabled":true,"scheme":"socks5h","host":" 127.0.0.1 ","port":1080,)"
            R"("username":"u","password":null})");
  EXPECT_EQ(t.backend().stored("proxy-password"), "p@ss:%41/?#");
  // get_proxy joins the two again: the row from settings and the password from the vault.
  EXPECT_EQ(t.call("get_proxy", Json::object()).json,
            R"({"enabled":true,"scheme":"socks5h","host":" 127.0.0.1 ","port":1080,)"
            R"("username":"u","password":"p@ss:%41/?#"})");
  auto in_use = t.app().proxy.current();
  ASSERT_TRUE(in_use.has_value());
  // The proxy in use carries the real password, not the null of the stored row.
  EXPECT_EQ(in_use->password, "p@ss:%41/?#");

  // The six-value array form; a null password deletes the vault entry.
  EXPECT_EQ(
      t.call("set_proxy", Json::parse(R"({"config":[false,"http","h",8080,null,null]})")).json,
      "null");
  EXPECT_FALSE(t.backend().stored("proxy-password").has_value());
  EXPECT_EQ(t.call("get_proxy", Json::object()).json,
            R"({"enabled":false,"scheme":"http","host":"h","port":8080,"username":null,)"
            R"("password":null})");
}

TEST(ProxyCommands, UnreadableConfigStoresAndAppliesNothing) {
  TestApp t;
  // The ports lie just outside 0 to 65535 or are written as a float, and the array has five values
  // instead of six.
  struct Case {
    std::string args;
  } cases[] = {
      {R"({"config":{"enabled":true,"scheme":"http","host":"h"}})"},  // no port
      {R"({"config":{"enabled":true,"scheme":"http","host":"h","port":65536}})"},
      {R"({"config":{"enabled":true,"scheme":"http","host":"h","port":-1}})"},
      {R"({"config":{"enabled":true,"scheme":"http","host":"h","port":80.0}})"},
      {R"({"config":[true,"http","h",80,null]})"},
      {R"({"config":null})"},
      {R"({})"},
  };
  for (const Case& c : cases) {
    auto reply = t.call("set_proxy", Json::parse(c.args));
    EXPECT_FALSE(reply.ok) << c.args;
    // rfind with position 0 tests for a prefix; what follows it differs from row to row.
    EXPECT_EQ(reply.error().rfind("invalid args `config` for command `set_proxy`: ", 0), 0u)
        << reply.error();
  }
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM settings"), "0");
  EXPECT_FALSE(t.app().proxy.current().has_value());
}

TEST(ProxyCommands, UnusableEnabledRecordIsRefusedWithItsReason) {
  TestApp t;
  // These records can be read, so the reply is the bare reason, without the "invalid args" frame
  // of the test before.
  struct Case {
    std::string config, error;
  } cases[] = {
      {R"([true,"http","",8080,null,null])", "proxy sin host"},
      {R"({"enabled":true,"scheme":"socks5","host":"127.0.0.1","port":0})", "proxy sin puerto"},
      {R"([true,"gopher","h",70,"u","pw"])", "esquema de proxy no admitido: gopher"},
  };
  for (const Case& c : cases) {
    auto reply = t.call("set_proxy", Json::parse(R"({"config":)" + c.config + "}"));
    EXPECT_FALSE(reply.ok) << c.config;
    EXPECT_EQ(reply.error(), c.error) << reply.json;
  }
  EXPECT_EQ(t.query_text("SELECT COUNT(*) FROM settings"), "0");
  // The third row brings the password pw; the refusal must come before anything reaches the vault.
  EXPECT_FALSE(t.backend().stored("proxy-password").has_value());
  EXPECT_FALSE(t.app().proxy.current().has_value());
}

TEST(ProxyCommands, AFailedStoreKeepsTheProxyInUse) {
  TestApp t;
  EXPECT_EQ(t.call("set_proxy", Json::parse(R"({"config":[true,"http","a",1,null,null]})")).json,
            "null");
  // Makes the next save fail while proxy a is in use.
  t.exec("DROP TABLE settings");
  auto reply = t.call("set_proxy", Json::parse(R"({"config":[true,"http","b",2,null,null]})"));
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error().find("no such table"), std::string::npos) << reply.json;
  // The new record is applied only once it is stored, so host b never takes effect.
  EXPECT_EQ(t.app().proxy.current()->host, "a");
}

}  // namespace
}  // namespace lumora::commands
