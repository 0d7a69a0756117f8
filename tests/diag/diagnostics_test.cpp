// The diagnostics report: exact layout, the log's last 400 lines read lossily, masking, and the
// file it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8.hpp"
#include "diag/diagnostics.hpp"
#include "support/files.hpp"

namespace lumora::diag {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// Both ends are included, so (1, 3, "\r\n") gives three lines, the last one ended as well.
std::string numbered_lines(int from, int to, const std::string& end = "\n") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + end;
  return out;
}

// The same lines as numbered_lines makes, but without their endings, which is how read_log_tail
// returns them.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

struct TailCase {
  const char* name;
  std::string content;
  std::vector<std::string> expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the short name instead of
// dumping the whole content on a failure.
void PrintTo(const TailCase& c, std::ostream* out) {
  *out << c.name;
}

class LogTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(LogTailTest, KeepsTheLastLines) {
  testing::TempDir dir;
  write_file(dir.path() / "log", GetParam().content);
  EXPECT_EQ(read_log_tail(dir.path() / "log", kLogTailLines), GetParam().expected);
}

// With 1,000 lines and a tail of 400, the first line kept is 1000 - 400 + 1 = 601. A CR is dropped
// only as part of a CR LF ending; one inside a line, or at the end of a last line without a feed,
// stays. Empty lines count towards the limit, but a final feed does not open another line.
INSTANTIATE_TEST_SUITE_P(
    Tails, LogTailTest,
    ::testing::Values(TailCase{"empty", "", {}},
                      TailCase{"thousand_lines", numbered_lines(1, 1000), numbered(601, 1000)},
                      TailCase{"exactly_400", numbered_lines(1, 400), numbered(1, 400)},
                      TailCase{"crlf", numbered_lines(1, 3, "\r\n"), numbered(1, 3)},
                      TailCase{"last_line_without_feed", "a\nb", {"a", "b"}},
                      TailCase{"empty_lines_count", "a\n\n\nb\n", {"a", "", "", "b"}},
                      TailCase{"lone_cr_kept", "a\rb\nc\r", {"a\rb", "c\r"}},
                      TailCase{"one_bad_byte",
                               "good 1\nbad \xff byte\ngood 2\n",
                               {"good 1", "bad \xef\xbf\xbd byte", "good 2"}},
                      TailCase{"truncated_sequence_at_end",
                               "ok\ncut \xe2\x82",
                               {"ok", common::to_valid_utf8("cut \xe2\x82")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogTail, MissingFileGivesNoLines) {
  // A log that cannot be found counts as an empty one, not as an error.
  EXPECT_TRUE(read_log_tail("/nonexistent/lumoracast.log", kLogTailLines).empty());
}

TEST(LogTail, LongLinesAcrossReadChunksKeepTheirCharacters) {
  // 1,000 lines of about 1 KiB each, every one holding a three-byte character, so that chunk
  // boundaries fall inside characters; only the tail is read, yet nothing is replaced.
  testing::TempDir dir;
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    // The i % 7 varies the line length, so the three-byte character does not keep a fixed distance
    // from the chunk boundaries. A reader that repaired each chunk by itself would then split some
    // of them and put replacement marks in the text.
    std::string line = std::to_string(i) + " " + std::string(1000 + i % 7, 'y') + "\u20ac" + "z";
    content += line + "\n";
    if (i >= 600) expected.push_back(line);
  }
  write_file(dir.path() / "log", content);
  EXPECT_EQ(read_log_tail(dir.path() / "log", kLogTailLines), expected);
}

TEST(DiagnosticsReport, ExactLayout) {
  // Both inputs go in unmasked, so the masking seen below is done while the report is composed. A
  // plain password= value is masked, while in JSON only the text between the quotes changes and
  // the closing quote and brace survive.
  std::string report = compose_diagnostics_report(
      {"1700000000 app start", "1700000001 error add_xtream __error_account__: password=abc"},
      "[ui] login {\"password\":\"pw\"}\nsecond ui line");
  EXPECT_EQ(report,
            "Lumoracast diagnostics\n"
            "os: linux\n"
            "arch: x86_64\n"
            "version: 1.0.1\n"
            "\n"
            "--- backend log (tail, sanitized) ---\n"
            "1700000000 app start\n"
            "1700000001 error add_xtream __error_account__: password=***"
            "\n\n"
            "--- ui log ---\n"
            "[ui] login {\"password\":\"***\"}\nsecond ui line"
            "\n");
}

// The two feeds before the UI heading are written even with no log lines. Together with the feed
// that ends the backend heading they make three in a row, and the empty UI text still gets its
// closing feed.
TEST(DiagnosticsReport, EmptyLogPutsTheHeadingRightBeforeTheBlankLines) {
  EXPECT_EQ(compose_diagnostics_report({}, ""),
            "Lumoracast diagnostics\nos: linux\narch: x86_64\nversion: 1.0.1\n\n"
            "--- backend log (tail, sanitized) ---\n\n\n--- ui log ---\n\n");
}

TEST(ExportDiagnostics, WritesTheReportAndLogsIt) {
  testing::TempDir dir;
  Logger log;
  setup_log(log, dir.path());
  // The log ends up with 502 lines: "app start" from setup_log, events 0 to 499 and the raw line
  // below. The last 400 are therefore events 101 to 499, which is 399 lines, and the raw one.
  for (int i = 0; i < 500; ++i)
    log.write("event " + std::to_string(i) + " passwd=s" + std::to_string(i));
  // Raw bytes appended by another writer: one bad byte must not empty the tail.
  {
    std::ofstream out(dir.path() / "lumoracast.log", std::ios::binary | std::ios::app);
    // C3 needs a continuation byte and 28 is not one, so only C3 is replaced and the "(" after it
    // stays in the report.
    out << "17 bad \xc3\x28 byte\n";
  }

  // The tail is read before "diagnostics exported" is appended.
  std::vector<std::string> expected_tail = read_log_tail(dir.path() / "lumoracast.log", 400);
  // A full tail is needed here, or the checks below on where it is cut off would prove nothing.
  ASSERT_EQ(expected_tail.size(), 400u);
  auto path = export_diagnostics(log, dir.path(), "ui says password=top");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (dir.path() / "diagnostics.txt").string());

  std::string report = read_file(*path);
  // The expected tail was read back from the log, where the values are already masked; composing
  // from it must give the very text that was exported.
  EXPECT_EQ(report, compose_diagnostics_report(expected_tail, "ui says password=top"));
  // Event 101 is the oldest line that still fits, so this and the next check pin the cut from both
  // sides.
  EXPECT_NE(report.find(" event 101 passwd=***\n"), std::string::npos);
  EXPECT_EQ(report.find(" event 100 "), std::string::npos) << "only the last 400 lines";
  EXPECT_EQ(report.find(" app start"), std::string::npos);
  EXPECT_NE(report.find("17 bad \xef\xbf\xbd( byte\n\n--- ui log ---\nui says password=***\n"),
            std::string::npos);
  std::string log_text = read_file(dir.path() / "lumoracast.log");
  EXPECT_TRUE(log_text.ends_with(" diagnostics exported\n"));
  // Event 499 is inside the tail, so its value would show up here if masking had missed it.
  EXPECT_EQ(report.find("s499"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(::stat(path->c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ExportDiagnostics, SecondCallReplacesTheReportAndLogsAgain) {
  testing::TempDir dir;
  Logger log;
  setup_log(log, dir.path());
  ASSERT_TRUE(export_diagnostics(log, dir.path(), "first").ok());
  auto path = export_diagnostics(log, dir.path(), "second");
  ASSERT_TRUE(path.ok());
  std::string report = read_file(*path);
  EXPECT_EQ(report.find("first"), std::string::npos);
  EXPECT_NE(report.find("--- ui log ---\nsecond\n"), std::string::npos);
  std::string log_text = read_file(dir.path() / "lumoracast.log");
  size_t first = log_text.find(" diagnostics exported\n");
  // This must stop the test on failure: npos + 1 wraps to 0, and the search below would then start
  // from the beginning and could take a single entry for the second one.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log_text.find(" diagnostics exported\n", first + 1), std::string::npos);
}

TEST(ExportDiagnostics, ExportsAtOnceLeaveOneWholeReport) {
  testing::TempDir dir;
  Logger log;  // no log: every report of a text is the same
  // The lengths differ widely so that a mix shows: a short report written over a long one without
  // truncation, for example, would leave a tail of the longer text and match none of the three.
  const std::string texts[] = {std::string(64 * 1024, 'a'), "short", std::string(9000, 'b')};
  for (int round = 0; round < 60; ++round) {
    std::vector<std::thread> writers;
    for (const std::string& text : texts)
      writers.emplace_back([&] { EXPECT_TRUE(export_diagnostics(log, dir.path(), text).ok()); });
    // Joining comes before the read, so the file is compared once all three exports are done. It
    // also keeps log and texts, which the threads use by reference, alive long enough.
    for (auto& writer : writers) writer.join();
    std::string report = read_file(dir.path() / "diagnostics.txt");
    bool whole = false;
    // Which writer finishes last is not fixed, so any one of the three reports is accepted as long
    // as it is complete.
    for (const std::string& text : texts)
      whole = whole || report == compose_diagnostics_report({}, text);
    ASSERT_TRUE(whole) << "round " << round << ": " << report.size() << " bytes";
  }
}

TEST(ExportDiagnostics, WithoutALogTheTailIsEmpty) {
  testing::TempDir dir;
  Logger log;  // no path set: set-up never ran
  auto path = export_diagnostics(log, dir.path(), "ui");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(read_file(*path), compose_diagnostics_report({}, "ui"));
}

TEST(ExportDiagnostics, FailedWriteRepliesTheSystemErrorAndLogsNothing) {
  testing::TempDir dir;
  Logger log;
  setup_log(log, dir.path());
  // A directory holding the report's name makes the write fail even for a user whom permission
  // bits would not stop.
  fs::create_directory(dir.path() / "diagnostics.txt");
  auto path = export_diagnostics(log, dir.path(), "ui");
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "Is a directory");
  // The log entry stands for a finished export, so it may be written only after the report is in
  // place.
  EXPECT_EQ(read_file(dir.path() / "lumoracast.log").find("diagnostics exported"),
            std::string::npos);

  // The target directory is not created on demand; the caller has to make it first.
  auto missing = export_diagnostics(log, dir.path() / "gone", "ui");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace lumora::diag
