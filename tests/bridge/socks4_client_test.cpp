// Our SOCKS4 and 4a requests, byte for byte: the address or the name, the user id, and what
// SOCKS4 cannot carry.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge/socks4_client.hpp"

namespace lumora::bridge {
namespace {

// Taking int lets a row write bytes such as 0x90, which in a braced list of signed char would be a
// narrowing error. Zero bytes are kept, as push_back doesn't treat them as an end.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(Socks4Request, AddressNameAndUserId) {
  const std::string name(255, 'n');
  struct Case {
    const char* what;
    std::string host;
    std::string user;
    bool with_name;
    std::optional<std::string> out;
  } cases[] = {
      {"IPv4 address", "127.0.0.1", "", false, bytes({4, 1, 0x1F, 0x90, 127, 0, 0, 1, 0})},
      {"user id before the end", "10.1.2.3", "alice", false,
       bytes({4, 1, 0x1F, 0x90, 10, 1, 2, 3}) + "alice" + bytes({0})},
      {"4a keeps an address an address", "10.1.2.3", "", true,
       bytes({4, 1, 0x1F, 0x90, 10, 1, 2, 3, 0})},
      {"4a name after the user id", "example.test", "u", true,
       bytes({4, 1, 0x1F, 0x90, 0, 0, 0, 1}) + "u" + bytes({0}) + "example.test" + bytes({0})},
      {"4a name of 255 bytes", name, "", true,
       bytes({4, 1, 0x1F, 0x90, 0, 0, 0, 1, 0}) + name + bytes({0})},
      {"4a name of 256 bytes", name + "n", "", true, std::nullopt},
      {"4a empty name", "", "", true, std::nullopt},
      {"4a name with a NUL byte", std::string("a\0b", 3), "", true, std::nullopt},
      {"user id with a NUL byte", "10.1.2.3", std::string("a\0b", 3), false, std::nullopt},
      {"a name without 4a", "example.test", "", false, std::nullopt},
      {"IPv6 address", "::1", "", false, std::nullopt},
      {"IPv6 address in brackets, 4a", "[::1]", "", true, std::nullopt},
  };
  for (const Case& c : cases) {
    Result<std::string> request = socks4_connect_request(c.host, 8080, c.user, c.with_name);
    // This stops the test when success and expectation differ, so a failed result is not
    // dereferenced below.
    ASSERT_EQ(request.ok(), c.out.has_value()) << c.what;
    if (c.out) {
      EXPECT_EQ(*request, *c.out) << c.what;
    }
  }
}

}  // namespace
}  // namespace lumora::bridge
