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
        // The plain key=value form: the value runs to the end of the line.
        RedactCase{"comma_inside_value", "password=abc, next", "password=***"},
        RedactCase{"blank_inside_value", "user=a password=abc rest", "user=a password=***"},
        RedactCase{"quote_inside_value", "x password=abc\"y", "x password=***"},
        RedactCase{"equals_at_end", "password=abc", "password=***"},
        RedactCase{"value_from_a_comma", "password=,x", "password=***"},
        RedactCase{"key_at_end", "the password", "the password=***"},
        RedactCase{"key_then_blank", "bad password here", "bad password=*** here"},
        RedactCase{"passwd", "passwd=hunter2 ok", "passwd=***"},
        RedactCase{"second_key_inside_value", "password=a,password=b", "password=***"},
        RedactCase{"query_string", "GET /player_api.php?username=u&password=p&action=x done",
                   "GET /player_api.php?username=u&password=*** done"},
        RedactCase{"unicode_space_inside_value", "password=abc\u3000tail", "password=***"},
        RedactCase{"nbsp_inside_value", "password=abc\u00a0tail", "password=***"},
        RedactCase{"zero_width_space_inside_value", "password=abc\u200btail", "password=***"},
        // Any letter case of the key.
        RedactCase{"capitalised", "Password=abc", "Password=***"},
        RedactCase{"upper_case", "PASSWORD=abc x", "PASSWORD=***"},
        RedactCase{"mixed_case_passwd", "PassWD=abc", "PassWD=***"},
        // key: value and spaced separators.
        RedactCase{"colon_blank", "password: hunter2 next", "password: ***"},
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

// Each value ends where its own syntax ends, never inside the password.
INSTANTIATE_TEST_SUITE_P(
    Ends, RedactTest,
    ::testing::Values(
        // The reported leaks.
        RedactCase{"json_in_json_escaped_quote", R"({"msg":"{\"password\": \"qu\\\"ote's\"}"})",
                   R"({"msg":"{\"password\": \"***\"}"})"},
        RedactCase{"equals_with_space", "password=with space", "password=***"},
        RedactCase{"equals_with_tab", "password=tab\there", "password=***"},
        RedactCase{"single_quoted_with_quotes", R"(Password = 'qu"ote's')", "Password = '***'"},
        RedactCase{"userinfo_with_blank", "http://bob:with space@h", "http://bob:***@h"},
        RedactCase{"stream_path_with_quotes", R"(/live/bob/qu"ote's/)", "/live/bob/***/"},
        // Unquoted values stop at the line's end and nowhere before.
        RedactCase{"value_to_line_feed", "password=a b\nnext line", "password=***\nnext line"},
        RedactCase{"colon_value_to_crlf", "passwd:\tx y\r\nnext", "passwd:\t***\r\nnext"},
        RedactCase{"query_value_to_blank", "GET /a?password=p q&x=1 done",
                   "GET /a?password=*** q&x=1 done"},
        // Quoted values: escapes honoured, a quote inside the value followed by more of it.
        RedactCase{"json_escaped_backslash", R"({"password":"a\\","x":1})",
                   R"({"password":"***","x":1})"},
        RedactCase{"json_in_json_escaped_backslash", R"(m="{\"password\":\"a\\\\\",\"b\":1}")",
                   R"(m="{\"password\":\"***\",\"b\":1}")"},
        RedactCase{"single_quoted_escape", R"(password='it\'s' end)", "password='***' end"},
        RedactCase{"double_quote_inside", R"(password="ab"cd" end)", R"(password="***" end)"},
        RedactCase{"single_quoted_key", R"({'password': 'a b', 'x': 1})",
                   R"({'password': '***', 'x': 1})"},
        RedactCase{"unterminated_to_line_end", "password=\"abc def\nnext", "password=\"***\nnext"},
        // User information and stream paths.
        RedactCase{"userinfo_with_tab_and_quote", "socks5://u:p\tq'r@h:1 up",
                   "socks5://u:***@h:1 up"},
        RedactCase{"userinfo_in_json", R"({"url":"http://u:p w@h/x","n":1})",
                   R"({"url":"http://u:***@h/x","n":1})"},
        RedactCase{"blank_before_colon_is_no_userinfo", "http://h and more: x@y",
                   "http://h and more: x@y"},
        RedactCase{"movie_path_with_blank", "/movie/bob/with space/1.mkv", "/movie/bob/***/1.mkv"},
        RedactCase{"series_path_with_quote", "GET /series/bob/it's/2.mp4 ok",
                   "GET /series/bob/***/2.mp4 ok"}),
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
