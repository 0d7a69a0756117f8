// A file dpkg installed is told by its lists, through the links and folder aliases between the
// path a list names and the path the program runs as; a file of the same name elsewhere is not.
#include "update/package_owner.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"

namespace lumora::update {
namespace {

using testing::TempDir;
using testing::write_file;

// A merged /usr in a folder: usr/bin/lumoracast, bin -> usr/bin, usr/local/bin/lumora -> the
// program, and opt/lumoracast, another file of the same name; dpkg/info holds the lists.
class PackageOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root() / "usr/bin");
    std::filesystem::create_directories(root() / "usr/local/bin");
    std::filesystem::create_directories(root() / "opt");
    std::filesystem::create_directories(info());
    std::filesystem::create_directory_symlink("usr/bin", root() / "bin");
    write_file(root() / "usr/bin/lumoracast", "program");
    write_file(root() / "opt/lumoracast", "another program");
    std::filesystem::create_symlink(root() / "usr/bin/lumoracast", root() / "usr/local/bin/lumora");
  }
  std::filesystem::path root() const { return dir_.path(); }
  std::filesystem::path dpkg() const { return dir_.path() / "dpkg"; }
  std::filesystem::path info() const { return dpkg() / "info"; }
  // A list as dpkg writes it: the package's folders and files, one a line.
  void list(const std::string& package, const std::vector<std::string>& paths,
            bool last_line_break = true) {
    std::string text = "/.\n";
    for (size_t i = 0; i < paths.size(); ++i) {
      text += paths[i].starts_with("/") ? paths[i] : (root() / paths[i]).string();
      if (i + 1 < paths.size() || last_line_break) text += "\n";
    }
    write_file(info() / (package + ".list"), text);
  }

  TempDir dir_;
};

TEST_F(PackageOwnerTest, AListedFileIsKnownUnderEveryName) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;
    const char* runs_as;
  };
  const Case cases[] = {
      {"the same path", {"usr", "usr/bin", "usr/bin/lumoracast"}, "usr/bin/lumoracast"},
      {"listed under the merged /bin", {"bin/lumoracast"}, "usr/bin/lumoracast"},
      {"run from the merged /bin", {"usr/bin/lumoracast"}, "bin/lumoracast"},
      {"run through a link of another name", {"usr/bin/lumoracast"}, "usr/local/bin/lumora"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(info());
    std::filesystem::create_directories(info());
    list("libother1:amd64", {"usr/bin/other", "opt/lumoracast"});
    list("lumoracast", c.listed, false);
    Status owned = check_not_packaged(root() / c.runs_as, dpkg());
    ASSERT_FALSE(owned.ok()) << c.what;
    EXPECT_NE(owned.error().find("belongs to the package lumoracast:"), std::string::npos)
        << c.what << ": " << owned.error();
  }
}

TEST_F(PackageOwnerTest, AFileNoListNamesIsTheProgramsOwn) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"another file of the same name", {"opt/lumoracast"}},
      {"names that only begin or end alike",
       {"usr/bin/lumoracast.bak", "usr/bin/xlumoracast", "usr/bin/lumoracast/x"}},
      {"the folder alone", {"usr/bin"}},
      {"a listed path that is gone", {"usr/sbin/lumoracast"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(info());
    std::filesystem::create_directories(info());
    list("other", c.listed);
    EXPECT_TRUE(check_not_packaged(root() / "usr/bin/lumoracast", dpkg()).ok()) << c.what;
  }
  // A system without dpkg's database.
  EXPECT_TRUE(check_not_packaged(root() / "usr/bin/lumoracast", root() / "nothing").ok());
  // What cannot be looked at is not taken for the program's own.
  EXPECT_FALSE(check_not_packaged(root() / "usr/bin/missing", dpkg()).ok());
  std::filesystem::remove_all(info());
  write_file(info(), "not a folder");
  EXPECT_FALSE(check_not_packaged(root() / "usr/bin/lumoracast", dpkg()).ok());
}

// The system's own database, as dpkg wrote it: coreutils lists true (as /bin/true on a merged
// /usr, where it runs as /usr/bin/true).
TEST(PackageOwner, TheSystemsDatabaseNamesItsOwnPrograms) {
  if (!std::filesystem::exists(std::filesystem::path(kDpkgFolder) / "info/coreutils.list"))
    GTEST_SKIP() << "no dpkg database with coreutils";
  Status owned = check_not_packaged("/usr/bin/true", kDpkgFolder);
  ASSERT_FALSE(owned.ok());
  EXPECT_NE(owned.error().find("belongs to the package coreutils"), std::string::npos)
      << owned.error();
}

}  // namespace
}  // namespace lumora::update
