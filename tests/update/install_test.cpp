// The program file's replacement: whole or not at all, with its permission bits, through a link.
#include "update/install.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/unprivileged.hpp"

namespace lumora::update {
namespace {

using testing::normal_user;
using testing::open_to_everyone;
using testing::read_file;
using testing::run_as_normal_user;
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

// As a normal user: a program file it may not replace (one the package manager installed, or
// another user's in a shared folder) is refused by the check, and a replacement tried anyway
// fails and leaves it; its own copy passes the check and is replaced.
TEST(Install, WhatANormalUserMayReplace) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    mode_t folder_mode;
    mode_t file_mode;
    bool owned_by_user;  // folder and file belong to the user the check runs as
    bool replaceable;
  };
  const Case cases[] = {
      {"an installed program: folder and file read-only", 0555, 0555, false, false},
      {"a writable file in a folder it may not write", 0555, 0666, false, false},
      {"its own copy", 0755, 0755, true, true},
      // Only root can make a file that belongs to someone else.
      {"another user's file in a shared sticky folder", 01777, 0666, false, false},
  };
  for (const auto& c : cases) {
    if (!root && c.folder_mode == 01777) continue;
    TempDir dir;
    open_to_everyone(dir.path());
    auto folder = dir.path() / "bin";
    std::filesystem::create_directory(folder);
    auto program = folder / "lumoracast";
    write_file(program, "installed program");
    if (root && c.owned_by_user) {
      ASSERT_EQ(::chown(folder.c_str(), normal_user().uid, normal_user().gid), 0);
      ASSERT_EQ(::chown(program.c_str(), normal_user().uid, normal_user().gid), 0);
    }
    ASSERT_EQ(::chmod(program.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);

    // 0: as expected; 1: the check's answer is wrong; 2: the replacement's outcome is wrong.
    int outcome = run_as_normal_user([&] {
      if (check_replaceable(program).ok() != c.replaceable) return 1;
      if (replace_file_atomically(program, "new program").ok() != c.replaceable) return 2;
      return 0;
    });
    EXPECT_EQ(outcome, 0) << c.what;
    EXPECT_EQ(read_file(program), c.replaceable ? "new program" : "installed program") << c.what;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"lumoracast"}) << c.what;
    ::chmod(folder.c_str(), 0755);
  }
}

}  // namespace
}  // namespace lumora::update
