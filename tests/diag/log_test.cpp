// The log file: line format, masking, rotation at start, 0600 files, unopenable logs and
// concurrent writers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag/log.hpp"
#include "support/files.hpp"

namespace lumora::diag {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// Whole seconds, the same unit as the stamp in a log line, so that the two can be compared
// directly.
int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(Log, LineIsUnixSecondsBlankMaskedMessageAndLineFeed) {
  testing::TempDir dir;
  Logger log;
  log.set_path(dir.path() / "lumoracast.log");
  ASSERT_TRUE(log.open());
  // The clock is read on both sides of the writes, so the stamp is checked against a range and a
  // second that ticks over in between does no harm.
  int64_t before = now_seconds();
  log.write("app start");
  log.write("login password=hunter2 failed");
  int64_t after = now_seconds();

  std::string content = read_file(dir.path() / "lumoracast.log");
  std::istringstream lines(content);
  std::string first, second;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, second));
  size_t blank = first.find(' ');
  ASSERT_NE(blank, std::string::npos);
  int64_t stamp = std::stoll(first.substr(0, blank));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(first.substr(blank), " app start");
  // Masking an unquoted value runs on to the end of the line: " failed" is lost along with the
  // password.
  EXPECT_EQ(second.substr(second.find(' ')), " login password=***");
  // getline removes the feeds, so the two lines plus 2 must account for every byte in the file.
  EXPECT_EQ(content.size(), first.size() + second.size() + 2) << "exactly two line feeds, no CR";
  EXPECT_EQ(content.find('\r'), std::string::npos);
}

TEST(Log, NewFileIsCreatedOwnerOnly) {
  testing::TempDir dir;
  Logger log;
  log.set_path(dir.path() / "lumoracast.log");
  ASSERT_TRUE(log.open());
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "lumoracast.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The first path wins and a later call is ignored without an error. Before the first call path()
// is empty.
TEST(Log, PathIsSetOnce) {
  Logger log;
  EXPECT_FALSE(log.path());
  log.set_path("/tmp/a.log");
  log.set_path("/tmp/b.log");
  EXPECT_EQ(log.path(), fs::path("/tmp/a.log"));
}

TEST(Log, UnopenableLogWritesNothingAndDoesNotFail) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "lumoracast.log");  // a directory where the file belongs
  Logger log;
  // Set-up has to survive a log it cannot open, and must neither move nor replace the directory in
  // its way.
  setup_log(log, dir.path());
  EXPECT_FALSE(log.open());
  log.write("still fine");
  EXPECT_TRUE(fs::is_directory(dir.path() / "lumoracast.log"));
  Logger no_path;
  EXPECT_FALSE(no_path.open());
  no_path.write("nothing");
}

TEST(Log, RotatedNameReplacesTheExtension) {
  EXPECT_EQ(rotated_log_path("/d/lumoracast.log"), fs::path("/d/lumoracast.log.1"));
}

struct RotationCase {
  uintmax_t size;
  bool rotated;
};
// Names the case by its size in failure messages.
void PrintTo(const RotationCase& c, std::ostream* out) {
  *out << c.size << " bytes";
}

class LogRotationTest : public ::testing::TestWithParam<RotationCase> {};

TEST_P(LogRotationTest, RotatesAtTwoMebibytesOrMore) {
  testing::TempDir dir;
  const fs::path log_path = dir.path() / "lumoracast.log";
  const fs::path old_path = dir.path() / "lumoracast.log.1";
  write_file(log_path, std::string(GetParam().size, 'x'));
  // An older generation is there from the start, so both outcomes can be seen: replaced when the
  // log rotates, untouched when it does not.
  write_file(old_path, "older generation");

  Logger log;
  setup_log(log, dir.path());
  log.write("second line");

  std::string current = read_file(log_path);
  if (GetParam().rotated) {
    EXPECT_EQ(fs::file_size(old_path), GetParam().size) << "older generation replaced";
    EXPECT_EQ(current.find('x'), std::string::npos) << "new log begins empty";
    // " app start\n" is 11 characters long. Taking it from the first blank skips the time stamp
    // and shows that this is the first line of the new log.
    EXPECT_EQ(current.substr(current.find(' '), 11), " app start\n");
  } else {
    EXPECT_EQ(read_file(old_path), "older generation");
    EXPECT_EQ(current.substr(0, GetParam().size), std::string(GetParam().size, 'x'));
    // Without rotation the old bytes stay in front, so the new text begins at offset size. For
    // size 0 that is the whole file.
    std::string appended = current.substr(GetParam().size);
    EXPECT_EQ(appended.substr(appended.find(' '), 11), " app start\n");
  }
  EXPECT_NE(current.find(" second line\n"), std::string::npos);
}

// The limit is 2 * 1024 * 1024 = 2,097,152 bytes and is itself included: one byte less stays, the
// exact size moves.
INSTANTIATE_TEST_SUITE_P(Threshold, LogRotationTest,
                         ::testing::Values(RotationCase{0, false}, RotationCase{2'097'151, false},
                                           RotationCase{2'097'152, true},
                                           RotationCase{2'097'153, true}));

TEST(LogRotation, MissingLogIsNotMovedAndIsCreated) {
  testing::TempDir dir;
  Logger log;
  setup_log(log, dir.path());
  EXPECT_FALSE(fs::exists(dir.path() / "lumoracast.log.1"));
  std::string content = read_file(dir.path() / "lumoracast.log");
  // Comparing everything from the first blank to the end shows that set-up writes this one line
  // and no more.
  EXPECT_EQ(content.substr(content.find(' ')), " app start\n");
}

TEST(LogRotation, FailedMoveKeepsTheLargeLogAndAppends) {
  testing::TempDir dir;
  const fs::path log_path = dir.path() / "lumoracast.log";
  write_file(log_path, std::string(kLogRotateBytes, 'x'));
  fs::create_directory(dir.path() / "lumoracast.log.1");
  write_file(dir.path() / "lumoracast.log.1" / "keep", "k");  // rename over it must fail

  // The direct call shows that the failure is reported as false; setup_log below then meets the
  // same obstacle and must carry on with the old file.
  EXPECT_FALSE(rotate_log_if_large(log_path));
  Logger log;
  setup_log(log, dir.path());
  EXPECT_GT(fs::file_size(log_path), kLogRotateBytes);
  // The search starts behind the old content, so only a line appended after it can match.
  EXPECT_NE(read_file(log_path).find(" app start\n", kLogRotateBytes), std::string::npos);
}

TEST(Log, ConcurrentLinesNeverInterleave) {
  testing::TempDir dir;
  Logger log;
  log.set_path(dir.path() / "lumoracast.log");
  ASSERT_TRUE(log.open());
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads may still be
    // starting; the logger is shared by reference, as that is what is being tested.
    threads.emplace_back([&log, t] {
      // Each thread writes a letter of its own, 'a' to 'h', so a line mixed from two threads has
      // the wrong length or more than one letter.
      std::string body(300, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) log.write(body);
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream lines(read_file(dir.path() / "lumoracast.log"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    std::string body = line.substr(line.find(' ') + 1);
    // The length is asserted first because the next line reads body[0].
    ASSERT_EQ(body.size(), 300u);
    EXPECT_EQ(body, std::string(300, body[0]));
  }
  // 8 threads with 200 lines each must leave 1,600 lines; a smaller count would mean that lines
  // were lost or run together.
  EXPECT_EQ(count, kThreads * kLinesEach);
}

}  // namespace
}  // namespace lumora::diag
