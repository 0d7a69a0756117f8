// The proxy record's strict reader and writer, and the proxy URL, checked against libcurl's own
// URL parser, which is what reads it in the end.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "proxy/proxy_config.hpp"
#include "proxy/proxy_record.hpp"

namespace lumora::proxy {
namespace {

// Checks that a proxy record survives each form it takes: JSON text, an already parsed value, and
// the URL built from it. One table feeds the reader and compares either the whole record or a
// piece of the error; a second pairs records with their exact URL, or with none. The writer is
// held to exact text, then its output goes back through the reader, so the two must change
// together. The last tests compare the parts libcurl decodes with the fields that went in, because
// a URL can look right and still name another host.
struct ReadCase {
  const char* name;
  std::string text;
  std::optional<ProxyConfig> expected;  // none: unreadable
  // Looked up as a substring, so a row fixes which field or kind of failure is reported and leaves
  // the rest of the wording free.
  std::string error_part = "";          // a piece of the reason, when unreadable
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing row would print as raw bytes instead of its name.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ProxyReaderTest : public ::testing::TestWithParam<ReadCase> {};

// Runs once per row. A row without an expected record must fail for the stated reason, so a text
// refused for some unrelated cause does not pass.
TEST_P(ProxyReaderTest, Reads) {
  const auto& c = GetParam();
  auto read = deserialize_proxy_config(c.text);
  if (c.expected) {
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, *c.expected);
  } else {
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
  }
}

const ProxyConfig kFull = record(true, "socks5", "proxy.lan", 1080, "alice", "s3cret");

// Array rows go by position: enabled, scheme, host, port, username, password. So in
// array_wrong_type the 1080 lands in the third slot and the error names the host, not the port.
// The port must be a plain whole number from 0 to 65535: 65536 is out, and so are 80.0 and 8e1,
// although both equal 80. A repeated known key is refused even if its first value was null, while
// unknown keys are skipped with their contents, repeats included. Null stands for an absent
// credential but is an error in a required field. Row names become test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProxyReaderTest,
    ::testing::Values(
        // Both forms.
        ReadCase{"object",
                 R"({"enabled":true,"scheme":"socks5","host":"proxy.lan","port":1080,)"
                 R"("username":"alice","password":"s3cret"})",
                 kFull},
        ReadCase{"object_any_key_order",
                 R"({"password":"s3cret","port":1080,"host":"proxy.lan","username":"alice",)"
                 R"("scheme":"socks5","enabled":true})",
                 kFull},
        ReadCase{"array", R"([true,"socks5","proxy.lan",1080,"alice","s3cret"])", kFull},
        ReadCase{"array_nulls", R"([false,"http","h",8080,null,null])",
                 record(false, "http", "h", 8080)},
        ReadCase{"optional_fields_absent", R"({"enabled":false,"scheme":"","host":"","port":0})",
                 record(false, "", "", 0)},
        ReadCase{"optional_fields_null",
                 R"({"enabled":true,"scheme":"http","host":"h","port":1,"username":null,)"
                 R"("password":null})",
                 record(true, "http", "h", 1)},
        ReadCase{"empty_texts_stay_present",
                 R"({"enabled":true,"scheme":"http","host":"h","port":1,"username":"",)"
                 R"("password":""})",
                 record(true, "http", "h", 1, "", "")},
        ReadCase{"nothing_trimmed_or_folded",
                 R"({"enabled":true,"scheme":"SOCKS5","host":"  h  ","port":9})",
                 record(true, "SOCKS5", "  h  ", 9)},
        ReadCase{"white_space_around",
                 " \n\t{\"enabled\":true,\"scheme\":\"\",\"host\":\"h\","
                 "\"port\":5} \r\n",
                 record(true, "", "h", 5)},
        ReadCase{"unknown_keys_skipped",
                 R"({"note":{"a":1,"a":2},"enabled":true,"x":[1,"y"],"scheme":"http",)"
                 R"("host":"h","port":3,"note":null})",
                 record(true, "http", "h", 3)},
        // Duplicates.
        ReadCase{"duplicate_host",
                 R"({"enabled":true,"scheme":"http","host":"a","port":3,"host":"b"})", std::nullopt,
                 "duplicate field `host`"},
        ReadCase{"duplicate_password",
                 R"({"enabled":true,"scheme":"http","host":"a","port":3,"password":null,)"
                 R"("password":"x"})",
                 std::nullopt, "duplicate field `password`"},
        // Port bounds and kinds.
        ReadCase{"port_0", R"({"enabled":true,"scheme":"","host":"h","port":0})",
                 record(true, "", "h", 0)},
        ReadCase{"port_65535", R"({"enabled":true,"scheme":"","host":"h","port":65535})",
                 record(true, "", "h", 65535)},
        ReadCase{"port_65536", R"({"enabled":true,"scheme":"","host":"h","port":65536})",
                 std::nullopt, "`port`"},
        ReadCase{"port_70000", R"({"enabled":true,"scheme":"","host":"h","port":70000})",
                 std::nullopt, "`port`"},
        ReadCase{"port_negative", R"({"enabled":true,"scheme":"","host":"h","port":-1})",
                 std::nullopt, "`port`"},
        ReadCase{"port_fraction", R"({"enabled":true,"scheme":"","host":"h","port":80.0})",
                 std::nullopt, "`port`"},
        ReadCase{"port_exponent", R"({"enabled":true,"scheme":"","host":"h","port":8e1})",
                 std::nullopt, "`port`"},
        ReadCase{"port_string", R"({"enabled":true,"scheme":"","host":"h","port":"80"})",
                 std::nullopt, "`port`"},
        ReadCase{"port_huge",
                 R"({"enabled":true,"scheme":"","host":"h","port":18446744073709551616})",
                 std::nullopt, "`port`"},
        ReadCase{"port_null", R"({"enabled":true,"scheme":"","host":"h","port":null})",
                 std::nullopt, "`port`"},
        // Wrong types.
        ReadCase{"enabled_string", R"({"enabled":"true","scheme":"","host":"h","port":1})",
                 std::nullopt, "`enabled`"},
        ReadCase{"enabled_number", R"({"enabled":1,"scheme":"","host":"h","port":1})", std::nullopt,
                 "`enabled`"},
        ReadCase{"scheme_null", R"({"enabled":true,"scheme":null,"host":"h","port":1})",
                 std::nullopt, "`scheme`"},
        ReadCase{"host_number", R"({"enabled":true,"scheme":"","host":5,"port":1})", std::nullopt,
                 "`host`"},
        ReadCase{"username_number",
                 R"({"enabled":true,"scheme":"","host":"h","port":1,"username":5})", std::nullopt,
                 "`username`"},
        ReadCase{"password_object",
                 R"({"enabled":true,"scheme":"","host":"h","port":1,"password":{}})", std::nullopt,
                 "`password`"},
        ReadCase{"array_wrong_type", R"([true,"socks5",1080,"proxy.lan",null,null])", std::nullopt,
                 "`host`"},
        // Missing fields and wrong shapes.
        ReadCase{"missing_enabled", R"({"scheme":"","host":"h","port":1})", std::nullopt,
                 "missing field `enabled`"},
        ReadCase{"missing_scheme", R"({"enabled":true,"host":"h","port":1})", std::nullopt,
                 "missing field `scheme`"},
        ReadCase{"missing_host", R"({"enabled":true,"scheme":"","port":1})", std::nullopt,
                 "missing field `host`"},
        ReadCase{"missing_port", R"({"enabled":true,"scheme":"","host":"h"})", std::nullopt,
                 "missing field `port`"},
        ReadCase{"array_five", R"([true,"socks5","h",1,null])", std::nullopt, "length 5"},
        ReadCase{"array_seven", R"([true,"socks5","h",1,null,null,null])", std::nullopt,
                 "length 7"},
        ReadCase{"null", "null", std::nullopt, "object or an array"},
        ReadCase{"boolean", "true", std::nullopt, "object or an array"},
        ReadCase{"number", "5", std::nullopt, "object or an array"},
        ReadCase{"string", R"("x")", std::nullopt, "object or an array"},
        ReadCase{"trailing_text", R"({"enabled":true,"scheme":"","host":"h","port":1} x)",
                 std::nullopt, "JSON"},
        ReadCase{"two_values", R"({"enabled":true,"scheme":"","host":"h","port":1}{})",
                 std::nullopt, "JSON"},
        ReadCase{"empty", "", std::nullopt, "JSON"},
        ReadCase{"not_json", "enabled=true", std::nullopt, "JSON"},
        ReadCase{"invalid_utf8", "{\"enabled\":true,\"scheme\":\"\",\"host\":\"h\xff\",\"port\":1}",
                 std::nullopt, "JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyReader, ParsedArgumentValueReadsByTheSameRules) {
  // The "config" argument arrives parsed; a port built as a signed number still reads.
  Json object = {
      {"enabled", true}, {"scheme", "http"}, {"host", "h"}, {"port", 8080}, {"username", nullptr}};
  auto read = read_proxy_config(object);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, record(true, "http", "h", 8080));

  EXPECT_TRUE(read_proxy_config(Json::parse(R"([true,"",  "h", 1, "u", "p"])")).ok());
  EXPECT_FALSE(read_proxy_config(Json{{"enabled", true}, {"scheme", ""}, {"host", "h"}}).ok());
  // Taking signed numbers must not let negative ones in: cut down to 16 bits, -5 would become port
  // 65531.
  EXPECT_FALSE(
      read_proxy_config(Json{{"enabled", true}, {"scheme", ""}, {"host", "h"}, {"port", -5}}).ok());
  EXPECT_FALSE(read_proxy_config(Json(nullptr)).ok());
}

// Compares whole strings, which pins the key order, the lack of white space and the presence of
// both credential keys even when they hold no value.
TEST(ProxyWriter, WritesSixKeysInOrderWithNulls) {
  EXPECT_EQ(serialize_proxy_config(ProxyConfig{}),
            R"({"enabled":false,"scheme":"","host":"","port":0,"username":null,"password":null})");
  EXPECT_EQ(serialize_proxy_config(record(true, "socks5h", " h ", 65535, "", "p\"w")),
            R"({"enabled":true,"scheme":"socks5h","host":" h ","port":65535,"username":"",)"
            R"("password":"p\"w"})");
  // Reading back the written text must give an equal record. The last one has a password and no
  // username: the record keeps that password, although build_proxy_url leaves it out.
  for (const auto& config : {kFull, ProxyConfig{}, record(true, "", "::1", 1, std::nullopt, "x")}) {
    auto back = deserialize_proxy_config(serialize_proxy_config(config));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, config);
  }
}

struct UrlCase {
  const char* name;
  ProxyConfig config;
  // None when the record gives no URL at all: disabled, a host of nothing but white space, or port
  // 0.
  std::optional<std::string> url;
};
void PrintTo(const UrlCase& c, std::ostream* out) {
  *out << c.name;
}

class ProxyUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ProxyUrlTest, Builds) {
  EXPECT_EQ(build_proxy_url(GetParam().config), GetParam().url);
}

// Credentials are escaped byte by byte, apart from unreserved characters. The password %41 becomes
// %2541, since left alone libcurl would decode it to A; é is two UTF-8 bytes and becomes %C3%A9.
// Trimming the host covers the no-break and ideographic spaces too. An IPv6 host gains brackets,
// without which its colons would run into the port, and the % before a zone becomes %25; a host
// already in brackets is not wrapped again. A colon after the user marks an empty password, as in
// bob:@h, and its absence marks none. A password without a user is dropped.
INSTANTIATE_TEST_SUITE_P(
    Records, ProxyUrlTest,
    ::testing::Values(
        UrlCase{"disabled", record(false, "http", "h", 80), std::nullopt},
        UrlCase{"blank_host", record(true, "http", " \t\u3000", 80), std::nullopt},
        UrlCase{"port_0", record(true, "http", "h", 0), std::nullopt},
        UrlCase{"empty_scheme", record(true, "", "h", 1080), "socks5://h:1080"},
        UrlCase{"scheme_unchanged", record(true, "SOCKS5", "h", 1080), "SOCKS5://h:1080"},
        UrlCase{"host_trimmed", record(true, "http", "  proxy.lan\u00a0", 3128),
                "http://proxy.lan:3128"},
        UrlCase{"user_only", record(true, "http", "h", 1, "bob"), "http://bob@h:1"},
        UrlCase{"password_without_user", record(true, "http", "h", 1, std::nullopt, "pw"),
                "http://h:1"},
        UrlCase{"empty_user", record(true, "http", "h", 1, "", "pw"), "http://h:1"},
        UrlCase{"empty_password", record(true, "http", "h", 1, "bob", ""), "http://bob:@h:1"},
        UrlCase{"plain_credentials", record(true, "socks5h", "h", 1, "bob", "pw"),
                "socks5h://bob:pw@h:1"},
        UrlCase{"percent_sequence", record(true, "http", "h", 1, "u", "%41"), "http://u:%2541@h:1"},
        UrlCase{"slash_question_hash", record(true, "http", "h", 1, "u", "a/b?c#d"),
                "http://u:a%2Fb%3Fc%23d@h:1"},
        UrlCase{"at_and_colon", record(true, "http", "h", 1, "me@corp:x", "p@ss:w"),
                "http://me%40corp%3Ax:p%40ss%3Aw@h:1"},
        UrlCase{"non_ascii", record(true, "http", "h", 1, "jos\u00e9", "p\u00e4ss\u20ac"),
                "http://jos%C3%A9:p%C3%A4ss%E2%82%AC@h:1"},
        UrlCase{"unreserved_kept_others_encoded", record(true, "http", "h", 1, "a-b.c_d~e", " +;&"),
                "http://a-b.c_d~e:%20%2B%3B%26@h:1"},
        UrlCase{"ipv6", record(true, "socks5", "::1", 1080), "socks5://[::1]:1080"},
        UrlCase{"ipv6_full", record(true, "http", " 2001:db8::8a2e:370:7334 ", 8080, "u", "p"),
                "http://u:p@[2001:db8::8a2e:370:7334]:8080"},
        UrlCase{"ipv6_zone", record(true, "http", "fe80::1%eth0", 1), "http://[fe80::1%25eth0]:1"},
        UrlCase{"ipv6_bracketed", record(true, "http", "[::1]", 1), "http://[::1]:1"},
        UrlCase{"ipv4", record(true, "http", "127.0.0.1", 1), "http://127.0.0.1:1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads one part of url with libcurl, percent-decoded; none when curl rejects the URL.
std::optional<std::string> curl_part(const std::string& url, CURLUPart part) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  // The socks schemes name proxies, not transfer protocols libcurl supports, so without this flag
  // the parser would refuse those URLs before their host or credentials could be compared.
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* value = nullptr;
  // A part the URL lacks, such as the user in one without credentials, also ends here, so none
  // does not by itself mean the whole URL was refused.
  if (curl_url_get(handle.get(), part, &value, CURLU_URLDECODE) != CURLUE_OK) return std::nullopt;
  std::string out(value);
  // libcurl allocated the text, so curl_free must release it, after the copy is made.
  curl_free(value);
  return out;
}

// Escaping once and letting libcurl decode once must return the input. For example, me@corp goes
// out as me%40corp and comes back as me@corp; escaping twice or not at all would show up as a
// difference in rows such as %41.
TEST(ProxyUrl, CurlReadsBackTheExactCredentialsAndHost) {
  struct Case {
    std::string user, password, host;
  };
  for (const Case& c :
       {Case{"u", "%41", "proxy.lan"}, Case{"u", "a/b?c#d", "proxy.lan"},
        Case{"me@corp", "p@ss:w:", "10.0.0.1"}, Case{"x:y", "@", "::1"},
        Case{"jos\u00e9", "p\u00e4ss\u20ac", "2001:db8::1"}, Case{"a b", "%%%;=&", "h"}}) {
    auto url = build_proxy_url(record(true, "socks5h", c.host, 1080, c.user, c.password));
    ASSERT_TRUE(url);
    EXPECT_EQ(curl_part(*url, CURLUPART_USER), c.user) << *url;
    EXPECT_EQ(curl_part(*url, CURLUPART_PASSWORD), c.password) << *url;
    // libcurl reports an IPv6 host with its brackets, so ::1 is expected back as [::1].
    std::string expected_host = c.host.find(':') != std::string::npos ? "[" + c.host + "]" : c.host;
    EXPECT_EQ(curl_part(*url, CURLUPART_HOST), expected_host) << *url;
    EXPECT_EQ(curl_part(*url, CURLUPART_PORT), "1080") << *url;
  }
}

// A host holding a URL delimiter must not turn into another host, port or user: libcurl
// refuses the URL (or reads back the typed host), so the connection fails rather than going
// where the record does not say.
TEST(ProxyUrl, AHostWithDelimitersNamesNoOtherHostPortOrUser) {
  for (std::string host :
       {"user@evil.example", "127.0.0.1:9999/", "h#x", "h?x", "a/b", "h x", "[::1]@evil", "h\\x"}) {
    auto url = build_proxy_url(record(true, "http", host, 3128, "u", "p"));
    // The builder still returns a URL for such a host; turning it down is left to libcurl.
    ASSERT_TRUE(url) << host;
    auto parsed = curl_part(*url, CURLUPART_HOST);
    // No host means libcurl refused the URL, which is an accepted outcome. If it did parse, host,
    // port and user are all compared, since a delimiter can displace any of them.
    if (parsed) {
      EXPECT_EQ(*parsed, host) << *url;
      EXPECT_EQ(curl_part(*url, CURLUPART_PORT), "3128") << *url;
      EXPECT_EQ(curl_part(*url, CURLUPART_USER), "u") << *url;
    }
  }
  // Names libcurl reads as they are keep their form.
  for (std::string host : {"proxy.lan", "ñandú.es", "10.0.0.1", "a_b-c"}) {
    // Without credentials the expected URL can be written out in full. The accented name must go
    // in as it stands, not percent-encoded as a username would be.
    auto url = build_proxy_url(record(true, "http", host, 3128));
    EXPECT_EQ(url, "http://" + host + ":3128");
    EXPECT_EQ(curl_part(*url, CURLUPART_HOST), host) << *url;
  }
}

}  // namespace
}  // namespace lumora::proxy
