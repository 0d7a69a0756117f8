#include "app/private_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/files.hpp"

namespace lumora::app {
namespace {

TEST(PrivateFolder, CreatesMissingParentsAndAPrivateFolder) {
  testing::TempDir dir;
  auto folder = dir.path() / "a" / "b" / "com.lumoracast.app";
  ASSERT_TRUE(create_private_folder(folder).ok());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_private_folder(folder).ok());  // already there
  auto file = dir.path() / "file";
  { std::ofstream(file) << "x"; }
  EXPECT_FALSE(create_private_folder(file).ok());
  EXPECT_FALSE(create_private_folder(file / "below").ok());
}

}  // namespace
}  // namespace lumora::app
