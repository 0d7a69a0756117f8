/*
 * Runs resolve_data_folder under chosen values of XDG_DATA_HOME and HOME and checks the path or
 * the error. An EnvVar sets each variable for one pass of the loop and then restores it, so no
 * case sees the values of another.
 */
#include "platform/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "commands/recording_call.hpp"

namespace lumora::platform {
namespace {

// Sets or unsets one environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied before the variable changes, since setenv may invalidate getenv's pointer. An unset
    // variable leaves old_ empty, which the destructor answers with unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolder, FollowsXdgDataHomeOrHome) {
  struct Case {
    // nullptr unsets the variable, while "" sets it to an empty text.
    const char* xdg;
    const char* home;
    std::string expected;  // empty: "unknown path"
  } cases[] = {
      {"/srv/data", "/home/u", "/srv/data/com.lumoracast.app"},
      {"relative/data", "/home/u", "/home/u/.local/share/com.lumoracast.app"},
      {"", "/home/u", "/home/u/.local/share/com.lumoracast.app"},
      {nullptr, "/home/u", "/home/u/.local/share/com.lumoracast.app"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EnvVar home("HOME", c.home);
    auto folder = resolve_data_folder();
    if (c.expected.empty()) {
      ASSERT_FALSE(folder.ok());
      EXPECT_EQ(folder.error(), "unknown path");
    } else {
      ASSERT_TRUE(folder.ok());
      EXPECT_EQ(folder->string(), c.expected);
    }
  }
}

}  // namespace
}  // namespace lumora::platform
