// A file dpkg installed is told by its lists, through the links and folder aliases between the
// path a list names and the path the program runs as; a file of the same name elsewhere is not.
// A file a diversion moved, or the path it moved it from, is dpkg's too. A database that cannot
// be read is never taken for one that names nothing.
#include "update/package_owner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "support/files.hpp"
#include "support/heap_budget.hpp"
#include "support/unprivileged.hpp"

namespace lumora::update {
namespace {

using testing::TempDir;
using testing::write_file;

// The check on a thread of its own, so that one that never returns fails the test instead of
// holding it: nullopt when it has not returned after a wait far past any real check's.
std::optional<Status> check_returning(const std::filesystem::path& file,
                                      const std::filesystem::path& dpkg_folder) {
  auto done = std::make_shared<std::promise<Status>>();
  std::future<Status> result = done->get_future();
  std::thread([done, file, dpkg_folder] {
    done->set_value(check_not_packaged(file, dpkg_folder));
  }).detach();
  if (result.wait_for(std::chrono::minutes(2)) != std::future_status::ready) return std::nullopt;
  return result.get();
}

// A file of one line of size bytes, written a block at a time.
void write_line(const std::filesystem::path& path, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string block(size_t{1024} * 1024, 'x');
  for (size_t left = size; left > 0; left -= std::min(left, block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
}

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
  // dpkg's diversions: the path a package's file had, the path it has now and who moved it.
  void diversions(const std::vector<std::array<std::string, 3>>& moves,
                  bool last_line_break = true) {
    std::string text;
    for (const auto& [from, to, by] : moves)
      text += (root() / from).string() + "\n" + (root() / to).string() + "\n" + by + "\n";
    if (!last_line_break && !text.empty()) text.pop_back();
    write_file(dpkg() / "diversions", text);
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

// A package's lumoracast moved aside to lumoracast.distrib (by another package, or by the
// administrator), while another file takes its place: the moved file is the package's whatever
// name it runs under, and so is the path it was moved from.
TEST_F(PackageOwnerTest, AFileADiversionNamesIsThePackageManagers) {
  struct Case {
    const char* what;
    std::vector<std::array<std::string, 3>> moves;
    const char* runs_as;
    const char* says;
    bool last_line_break = true;
    bool listed = true;  // the package's list names the path its file had
  };
  using Move = std::array<std::string, 3>;
  const Move by_package{"usr/bin/lumoracast", "usr/bin/lumoracast.distrib", "lumora-wrapper"};
  const Move by_admin{"usr/bin/lumoracast", "usr/bin/lumoracast.distrib", ":"};
  const Move under_bin{"bin/lumoracast", "bin/lumoracast.distrib", "lumora-wrapper"};
  const Move other{"usr/bin/other", "usr/bin/other.distrib", "other"};
  const char* moved = "usr/bin/lumoracast.distrib";
  const Case cases[] = {
      {"moved by a package", {by_package}, moved, "which the package lumora-wrapper diverted to"},
      {"moved by the administrator", {by_admin}, moved, "which the administrator diverted to"},
      {"named under the merged /bin", {under_bin}, moved, "diverted to"},
      {"run through a link of another name",
       {by_package},
       "usr/local/bin/lumora-distrib",
       "holds the package file"},
      {"after other diversions, without a last line break",
       {other, by_admin},
       moved,
       "diverted to",
       false},
      {"the path it was moved from, that no list names",
       {by_admin},
       "usr/bin/lumoracast",
       "is at",
       true,
       false},
  };
  write_file(root() / "usr/bin/lumoracast.distrib", "the package's program");
  std::filesystem::create_symlink(root() / "usr/bin/lumoracast.distrib",
                                  root() / "usr/local/bin/lumora-distrib");
  for (const auto& c : cases) {
    std::filesystem::remove_all(info());
    std::filesystem::create_directories(info());
    if (c.listed) list("lumoracast", {"usr/bin/lumoracast"});
    list("other", {"usr/bin/other"});
    diversions(c.moves, c.last_line_break);
    Status owned = check_not_packaged(root() / c.runs_as, dpkg());
    ASSERT_FALSE(owned.ok()) << c.what;
    EXPECT_NE(owned.error().find(c.says), std::string::npos) << c.what << ": " << owned.error();
    EXPECT_NE(owned.error().find("the package manager updates it"), std::string::npos)
        << c.what << ": " << owned.error();
  }
}

TEST_F(PackageOwnerTest, DiversionsOfOtherFilesLeaveTheProgramItsOwn) {
  struct Case {
    const char* what;
    std::vector<std::array<std::string, 3>> moves;
  };
  const Case cases[] = {
      {"none", {}},
      {"of other files", {{"usr/bin/other", "usr/bin/other.distrib", "other"}}},
      {"to a name that only begins alike",
       {{"usr/bin/lumoracast.bak", "usr/bin/lumoracast.bak.distrib", ":"}}},
      {"of a file of the same name elsewhere", {{"opt/lumoracast", "opt/lumoracast.distrib", ":"}}},
  };
  for (const auto& c : cases) {
    diversions(c.moves);
    EXPECT_TRUE(check_not_packaged(root() / "usr/bin/lumoracast", dpkg()).ok()) << c.what;
  }
}

// A list or the diversions that cannot be read refuse, with the reason; nothing is thrown.
TEST_F(PackageOwnerTest, AnUnreadableDatabaseRefusesWithItsReason) {
  // A folder of the file's name, or a file whose every read fails.
  const char* kFolder = nullptr;
  const char* kFailingRead = "/proc/self/mem";
  struct Case {
    const char* file;  // in dpkg's folder
    const char* target;
    const char* says;
  };
  const Case cases[] = {
      {"info/broken.list", kFolder, "broken.list cannot be read: Is a directory"},
      {"info/broken.list", kFailingRead, "broken.list cannot be read: Input/output error"},
      {"diversions", kFolder, "diversions cannot be read: Is a directory"},
      {"diversions", kFailingRead, "diversions cannot be read: Input/output error"},
  };
  auto refused = [&](const std::string& what, const std::string& says) {
    Status owned = check_not_packaged(root() / "usr/bin/lumoracast", dpkg());
    ASSERT_FALSE(owned.ok()) << what;
    EXPECT_NE(owned.error().find(says), std::string::npos) << what << ": " << owned.error();
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dpkg());
    std::filesystem::create_directories(info());
    list("other", {"usr/bin/other"});
    if (c.target == kFolder) {
      std::filesystem::create_directories(dpkg() / c.file);
    } else {
      std::filesystem::create_symlink(c.target, dpkg() / c.file);
    }
    refused(c.file, c.says);
  }
  // A diversion without the line of who made it.
  std::filesystem::remove_all(dpkg() / "diversions");
  write_file(dpkg() / "diversions", (root() / "usr/bin/other").string() + "\n" +
                                        (root() / "usr/bin/other.distrib").string() + "\n");
  refused("diversions cut short", "diversions is cut short");

  // A list the user running the program may not read, as a normal user (root reads anything).
  std::filesystem::remove_all(dpkg());
  std::filesystem::create_directories(info());
  list("other", {"usr/bin/other"});
  ASSERT_EQ(::chmod((info() / "other.list").c_str(), 0), 0);
  testing::open_to_everyone(root());
  int outcome = testing::run_as_normal_user([&] {
    Status owned = check_not_packaged(root() / "usr/bin/lumoracast", dpkg());
    return !owned.ok() && owned.error().find("other.list cannot be read: Permission denied") !=
                              std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(outcome, 0) << "an unreadable list was not refused with its reason";
}

// Only regular files within bounds are read: a pipe, a device, a file past the bounds or one that
// never ends refuses the check at once, with the reason, wherever it stands in the database.
TEST_F(PackageOwnerTest, ADatabaseFileThatIsNoRegularFileOrPastItsBoundsRefusesAtOnce) {
  constexpr size_t kMiB = size_t{1024} * 1024;
  const std::string pipe = "a named pipe, not a regular file";
  const std::string device = "a device, not a regular file";
  const std::string too_large = "larger than 64 MiB";
  auto fifo = [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };
  auto link_to = [](std::string target) {
    return [target](const std::filesystem::path& path) {
      std::filesystem::create_symlink(target, path);
    };
  };
  auto line_of = [](size_t size) {
    return [size](const std::filesystem::path& path) { write_line(path, size); };
  };
  struct Case {
    const char* file;  // in dpkg's folder
    std::function<void(const std::filesystem::path&)> make;
    std::string says;
  };
  const Case cases[] = {
      {"info/waits.list", fifo, "waits.list cannot be read: " + pipe},
      {"diversions", fifo, "diversions cannot be read: " + pipe},
      {"info/zero.list", link_to("/dev/zero"), "zero.list cannot be read: " + device},
      {"info/random.list", link_to("/dev/urandom"), "random.list cannot be read: " + device},
      {"diversions", link_to("/dev/zero"), "diversions cannot be read: " + device},
      {"diversions", link_to("/dev/urandom"), "diversions cannot be read: " + device},
      // The folder of the lists itself.
      {"info", fifo, "folder " + (dpkg() / "info").string() + " cannot be read: Not a directory"},
      {"info", link_to("/dev/zero"), "info cannot be read: Not a directory"},
      // Past the bounds: a line of 100 MiB, a line past 64 KiB in a small file, and a file that
      // says it is empty but never ends, as one that grows while it is read.
      {"info/huge.list", line_of(100 * kMiB), "huge.list cannot be read: " + too_large},
      {"diversions", line_of(100 * kMiB), "diversions cannot be read: larger than 1 MiB"},
      {"info/long.list", line_of(64 * 1024 + 1),
       "long.list cannot be read: a line longer than 64 KiB"},
      {"diversions", line_of(64 * 1024 + 1),
       "diversions cannot be read: a line longer than 64 KiB"},
      {"info/endless.list", link_to("/proc/self/pagemap"),
       "endless.list cannot be read: " + too_large},
      {"diversions", link_to("/proc/self/pagemap"), "diversions cannot be read: larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.says);
    std::filesystem::remove_all(dpkg());
    std::filesystem::create_directories(dpkg());
    if (std::string_view(c.file) != "info") {
      std::filesystem::create_directories(info());
      list("other", {"usr/bin/other"});
    }
    c.make(dpkg() / c.file);
    std::optional<Status> owned = check_returning(root() / "usr/bin/lumoracast", dpkg());
    ASSERT_TRUE(owned.has_value()) << "the check did not return";
    ASSERT_FALSE(owned->ok());
    EXPECT_NE(owned->error().find(c.says), std::string::npos) << owned->error();
  }
}

// What dpkg's own files may hold stays readable: a line as long as the bound, and a list or the
// diversions reached through a link to a regular file, which dpkg follows too.
TEST_F(PackageOwnerTest, RegularFilesWithinTheBoundsAreRead) {
  const std::string folder = (root() / "usr/bin/").string();
  list("other", {"usr/bin/other", folder + std::string(64 * 1024 - folder.size(), 'x')});
  EXPECT_TRUE(check_not_packaged(root() / "usr/bin/lumoracast", dpkg()).ok());

  write_file(root() / "lumoracast.list", (root() / "usr/bin/lumoracast").string() + "\n");
  std::filesystem::create_symlink(root() / "lumoracast.list", info() / "lumoracast.list");
  Status listed = check_not_packaged(root() / "usr/bin/lumoracast", dpkg());
  ASSERT_FALSE(listed.ok());
  EXPECT_NE(listed.error().find("belongs to the package lumoracast:"), std::string::npos)
      << listed.error();

  std::filesystem::remove(info() / "lumoracast.list");
  write_file(root() / "diversions", (root() / "usr/bin/lumoracast").string() + "\n" +
                                        (root() / "usr/bin/lumoracast.distrib").string() + "\n:\n");
  std::filesystem::create_symlink(root() / "diversions", dpkg() / "diversions");
  Status diverted = check_not_packaged(root() / "usr/bin/lumoracast", dpkg());
  ASSERT_FALSE(diverted.ok());
  EXPECT_NE(diverted.error().find("which the administrator diverted to"), std::string::npos)
      << diverted.error();
}

// A file of lines: count times line, then last.
void write_lines(const std::filesystem::path& path, const std::string& line, size_t count,
                 const std::string& last = "") {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  for (size_t i = 0; i < 4096; ++i) block += line;
  for (size_t left = count; left > 0; left -= std::min(left, size_t{4096}))
    out.write(block.data(),
              static_cast<std::streamsize>(std::min(left, size_t{4096}) * line.size()));
  out << last;
}

// The check holds a chunk and a line of a file, never the file or its lines: under a heap smaller
// than the files, large lists and the largest diversions the bound lets through are answered,
// whatever their lines hold, and past the diversions' lower bound it refuses at once. When memory
// runs out all the same, the check refuses with the reason: nothing is thrown.
TEST_F(PackageOwnerTest, TheLargestFilesWithinTheBoundsAreReadInLittleMemory) {
  constexpr size_t kMiB = size_t{1024} * 1024;
  constexpr std::int64_t kBudget = 512 * 1024;  // half the largest diversions' bound
  const std::string program = (root() / "usr/bin/lumoracast").string();
  const std::string diversion = "/a\n/b\n:\n";
  const std::string moved = program + "\n" + program + ".distrib\n:\n";
  const std::string named = "/lumoracast\n";  // a path of the program's name to look up
  struct Case {
    const char* what;
    const char* file;  // in dpkg's folder
    std::string line;
    size_t count;
    std::string last;
    std::string says;  // empty: the program's own
  };
  const Case cases[] = {
      {"a list of 16 MiB of empty lines", "info/empty.list", "\n", 16 * kMiB, "", ""},
      {"a list of 16 MiB of other paths, then the program", "info/lumoracast.list", "/usr/bin/x\n",
       16 * kMiB / 11, program, "belongs to the package lumoracast:"},
      // Each path of its name is looked up on disk, the program's own the 10,000th.
      {"a list of 9,999 paths of its name, then the program", "info/lumoracast.list", named, 9'999,
       program, "belongs to the package lumoracast:"},
      {"a list of 16 MiB of paths of its name", "info/lumoracast.list", named,
       16 * kMiB / named.size(), "",
       "the package lists hold more than 10000 paths of the program file's name"},
      // 1 MiB less one byte: a whole number of diversions.
      {"diversions of 1 MiB of empty lines", "diversions", "\n", kMiB - 1, "", ""},
      {"diversions of 1 MiB of short ones, then the program's", "diversions", diversion,
       (kMiB - moved.size()) / diversion.size(), moved, "which the administrator diverted to"},
      {"diversions of 1 MiB of paths of its name", "diversions", named, kMiB / named.size() / 3 * 3,
       "", ""},
      {"diversions of 64 MiB of empty lines", "diversions", "\n", 64 * kMiB, "",
       "diversions cannot be read: larger than 1 MiB"},
      {"diversions past 1 MiB by a byte", "diversions", "\n", kMiB + 1, "",
       "diversions cannot be read: larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dpkg());
    std::filesystem::create_directories(info());
    list("other", {"usr/bin/other"});
    write_lines(dpkg() / c.file, c.line, c.count, c.last);
    Status owned = Ok();
    {
      testing::HeapBudget budget(kBudget);
      owned = check_not_packaged(program, dpkg());
    }
    if (c.says.empty()) {
      EXPECT_TRUE(owned.ok()) << owned.error();
    } else {
      ASSERT_FALSE(owned.ok());
      EXPECT_NE(owned.error().find(c.says), std::string::npos) << owned.error();
    }
  }

  std::filesystem::remove_all(dpkg());
  std::filesystem::create_directories(info());
  list("other", {"usr/bin/other"});
  Status starved = Ok();
  {
    testing::HeapBudget budget(16 * 1024);
    starved = check_not_packaged(program, dpkg());
  }
  ASSERT_FALSE(starved.ok());
  EXPECT_EQ(starved.error(), "the package database cannot be checked: std::bad_alloc");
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
  // postgresql-common diverts libpq-dev's pg_config aside, where it still runs.
  const char* diverted = "/usr/bin/pg_config.libpq-dev";
  if (!std::filesystem::exists(diverted)) return;
  Status moved = check_not_packaged(diverted, kDpkgFolder);
  ASSERT_FALSE(moved.ok());
  EXPECT_NE(moved.error().find("holds the package file /usr/bin/pg_config"), std::string::npos)
      << moved.error();
}

}  // namespace
}  // namespace lumora::update
