// Password masking over every form the log and the report may carry.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "diag/redact.hpp"

namespace lumora::diag {
namespace {

struct RedactCase {
  const char* name;
  std::string input;
  std::string expected;
};
void PrintTo(const RedactCase& c, std::ostream* out) {
  *out << c.name;
}

class RedactTest : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactTest, Masks) {
  EXPECT_EQ(redact_secrets(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RedactTest,
    ::testing::Values(
        // The plain key=value form and its terminators.
        RedactCase{"equals_to_comma", "password=abc, next", "password=***, next"},
        RedactCase{"equals_to_blank", "user=a password=abc rest", "user=a password=*** rest"},
        RedactCase{"equals_to_quote", "x password=abc\"y", "x password=***\"y"},
        RedactCase{"equals_at_end", "password=abc", "password=***"},
        RedactCase{"empty_value", "password=,x", "password=***,x"},
        RedactCase{"key_at_end", "the password", "the password=***"},
        RedactCase{"key_then_blank", "bad password here", "bad password=*** here"},
        RedactCase{"passwd", "passwd=hunter2 ok", "passwd=*** ok"},
        RedactCase{"two_occurrences", "password=a,password=b", "password=***,password=***"},
        RedactCase{"query_string", "GET /player_api.php?username=u&password=p&action=x done",
                   "GET /player_api.php?username=u&password=*** done"},
        RedactCase{"unicode_space_ends_value", "password=abc\u3000tail", "password=***\u3000tail"},
        RedactCase{"nbsp_ends_value", "password=abc\u00a0tail", "password=***\u00a0tail"},
        RedactCase{"zero_width_space_does_not", "password=abc\u200btail", "password=***"},
        // Any letter case of the key.
        RedactCase{"capitalised", "Password=abc", "Password=***"},
        RedactCase{"upper_case", "PASSWORD=abc x", "PASSWORD=*** x"},
        RedactCase{"mixed_case_passwd", "PassWD=abc", "PassWD=***"},
        // key: value and spaced separators.
        RedactCase{"colon_blank", "password: hunter2 next", "password: *** next"},
        RedactCase{"spaced_equals", "password = hunter2", "password = ***"},
        RedactCase{"colon_at_end", "Password:", "Password:***"},
        RedactCase{"quoted_value_with_blank", "password='two words' end", "password='***' end"},
        // JSON members.
        RedactCase{"json_member", R"({"username":"u","password":"p4ss"})",
                   R"({"username":"u","password":"***"})"},
        RedactCase{"json_spaced", R"({"password": "a b,c"})", R"({"password": "***"})"},
        RedactCase{"json_escaped_quote", R"({"password":"a\"b","x":1})",
                   R"({"password":"***","x":1})"},
        RedactCase{"json_null", R"({"password":null})", R"({"password":***)"},
        RedactCase{"json_inside_json", R"(msg="{\"password\":\"p\",\"a\":1}")",
                   R"(msg="{\"password\":\"***\",\"a\":1}")"},
        RedactCase{"json_unterminated", R"({"password":"abc)", R"({"password":"***)"},
        // URL user information.
        RedactCase{"url_userinfo", "proxy socks5://alice:s3cret@10.0.0.1:1080 up",
                   "proxy socks5://alice:***@10.0.0.1:1080 up"},
        RedactCase{"url_userinfo_raw_at", "http://bob:p@ss@host:8080/x",
                   "http://bob:***@host:8080/x"},
        RedactCase{"url_user_only", "http://bob@host/", "http://bob@host/"},
        RedactCase{"url_no_userinfo", "https://example.com/a?b=c", "https://example.com/a?b=c"},
        RedactCase{"url_userinfo_encoded", "socks5h://u:%40%2F@[::1]:1080",
                   "socks5h://u:***@[::1]:1080"},
        // Stream paths.
        RedactCase{"live_path", "GET http://h:8080/live/user1/pw1/123.ts 404",
                   "GET http://h:8080/live/user1/***/123.ts 404"},
        RedactCase{"movie_path", "/movie/u/p/9.mkv", "/movie/u/***/9.mkv"},
        RedactCase{"series_path", "/series/u/p/7.mp4 and /live/a/b/1.m3u8",
                   "/series/u/***/7.mp4 and /live/a/***/1.m3u8"},
        RedactCase{"path_without_closing_slash", "/live/u/p", "/live/u/p"},
        RedactCase{"path_with_both", "http://x:y@h/live/u/p/1.ts",
                   "http://x:***@h/live/u/***/1.ts"},
        // Text without secrets passes unchanged.
        RedactCase{"nothing", "app start", "app start"}, RedactCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedactSecrets, NeverLeavesThePasswordInAnyForm) {
  const std::string secret = "Zq9-unique";
  for (const std::string& text :
       {"password=" + secret, "Password: " + secret, "PASSWD=" + secret,
        "{\"password\":\"" + secret + "\"}", "socks5://me:" + secret + "@h:1",
        "http://h/live/me/" + secret + "/1.ts", "http://h/movie/me/" + secret + "/1.ts",
        "http://h/series/me/" + secret + "/1.ts"}) {
    EXPECT_EQ(redact_secrets(text).find(secret), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace lumora::diag
