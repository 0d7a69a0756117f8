/*
 * Passes each CommandErrorKind through map_command_error with a fresh log file, then checks the
 * returned code and that the file holds exactly one line, or nothing for a cancelled call.
 */
#include "commands/error_code.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "commands/recording_call.hpp"

namespace lumora::commands {
namespace {

using testing::read_file;

TEST(CommandError, EveryKindHasItsCodeAndAllButCancelledLogOneLine) {
  struct Case {
    CommandErrorKind kind;
    std::string code;
  } cases[] = {
      {CommandErrorKind::Connection, "__error_connection__"},
      {CommandErrorKind::Account, "__error_account__"},
      {CommandErrorKind::Provider, "__error_provider__"},
      {CommandErrorKind::Empty, "__error_empty__"},
      {CommandErrorKind::Url, "__error_url__"},
      {CommandErrorKind::Internal, "__error_internal__"},
      {CommandErrorKind::Cancelled, "__add_cancelled__"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    diag::Logger log;
    log.set_path(dir.path() / "lumoracast.log");
    ASSERT_TRUE(log.open());
    std::string code = map_command_error("refresh_playlist", {"la lista está vacía", c.kind}, log);
    EXPECT_EQ(code, c.code);
    // The loop variable is a reference, so its distance from the array's start is the row number:
    // 0 for Connection, 6 for Cancelled. The rows must therefore stay in enum order.
    EXPECT_EQ(static_cast<int>(c.kind), &c - cases);  // the byte values 0 to 6
    std::string written = read_file(dir.path() / "lumoracast.log");
    if (c.kind == CommandErrorKind::Cancelled) {
      EXPECT_EQ(written, "");
    } else {
      // regex_match has to cover the whole file, so a second line fails. Code and message go in
      // unescaped, which works while they hold no special characters.
      EXPECT_TRUE(std::regex_match(written, std::regex("[0-9]+ error refresh_playlist " + c.code +
                                                       ": la lista está vacía\n")))
          << written;
    }
  }
}

}  // namespace
}  // namespace lumora::commands
