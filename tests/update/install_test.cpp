// The program file's replacement: whole or not at all, with its permission bits, through a link.
#include "update/install.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/files.hpp"

namespace lumora::update {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The names in the folder, so a test sees any file left behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Install, ReplacesTheFileKeepingItsPermissions) {
  TempDir dir;
  auto program = dir.path() / "lumoracast";
  write_file(program, "old program");
  ASSERT_EQ(::chmod(program.c_str(), 0751), 0);
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);

  ASSERT_TRUE(replace_file_atomically(program, "new program, longer than the old").ok());
  EXPECT_EQ(read_file(program), "new program, longer than the old");
  struct stat after {};
  ASSERT_EQ(::stat(program.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed in, not the old one rewritten";
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"lumoracast"});
}

TEST(Install, ALinkIsFollowedToTheFileItNames) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "bin");
  auto program = dir.path() / "bin" / "lumoracast";
  write_file(program, "old program");
  auto link = dir.path() / "lumoracast";
  std::filesystem::create_symlink(program, link);

  ASSERT_TRUE(replace_file_atomically(link, "new program").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(program), "new program");
  EXPECT_EQ(names_in(dir.path() / "bin"), std::vector<std::string>{"lumoracast"});
}

TEST(Install, FailuresLeaveNothingBehind) {
  TempDir dir;
  auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(replace_file_atomically(dir.path() / "missing", "new").ok());
  EXPECT_FALSE(replace_file_atomically(folder, "new").ok());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace lumora::update
