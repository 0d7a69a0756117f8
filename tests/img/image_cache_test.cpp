// Image cache files: their names, the freshness rule, the first-line checks and writes through
// a temporary file of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <thread>

#include "img/image_cache.hpp"

namespace lumora::img {
namespace {

namespace fs = std::filesystem;

class ImageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("lumora-img-cache-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void put(const std::string& u, const std::string& content, long age_s = 0) {
    fs::path file = dir / image_cache_name(u);
    std::ofstream(file, std::ios::binary) << content;
    if (age_s != 0) {
      utimbuf times{};
      times.actime = times.modtime = time(nullptr) - age_s;
      utime(file.c_str(), &times);
    }
  }
  fs::path dir;
};

TEST_F(ImageCache, NameIsLowerHexSha256OfTheValueAsReceived) {
  EXPECT_EQ(image_cache_name(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(image_cache_name("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(image_cache_name("http://A.example/x"), image_cache_name("http://a.example/x"));
}

TEST_F(ImageCache, ReadTable) {
  struct Row {
    const char* content;
    long age_s;
    bool served;
    const char* type;
    const char* bytes;
  };
  const Row rows[] = {
      {"image/png\n\x89PNG", 0, true, "image/png", "\x89PNG"},
      {"image/png\n", 0, true, "image/png", ""},
      {"image/svg+xml; charset=utf-8\n<svg/>", 0, true, "image/svg+xml; charset=utf-8", "<svg/>"},
      {"image/png\nline\nbreaks\n", 0, true, "image/png", "line\nbreaks\n"},
      {"image/png\nold", 86'399 - 5, true, "image/png", "old"},
      {"image/png\nold", 86'400, false, "", ""},
      {"image/png\nfuture", -3600, false, "", ""},
      {"image/png", 0, false, "", ""},
      {"text/html\n<html>", 0, false, "", ""},
      {"Image/png\nx", 0, false, "", ""},
      {"image/p\rng\nx", 0, false, "", ""},
      {"", 0, false, "", ""},
  };
  int index = 0;
  for (const auto& row : rows) {
    std::string u = "http://a.example/" + std::to_string(index++);
    put(u, row.content, row.age_s);
    auto image = read_cached_image(dir, u);
    ASSERT_EQ(image.has_value(), row.served) << row.content;
    if (!image) continue;
    EXPECT_EQ(image->content_type, row.type);
    EXPECT_EQ(image->bytes, row.bytes);
  }
  EXPECT_FALSE(read_cached_image(dir, "http://never.example/"));
}

TEST_F(ImageCache, WriteRoundTripsAndLeavesNoTemporaryFile) {
  std::string bytes("\0\n\r\xff", 4);
  write_cached_image(dir, "http://a.example/x.png", {"image/png", bytes});
  auto image = read_cached_image(dir, "http://a.example/x.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bytes, bytes);
  std::ifstream raw(dir / image_cache_name("http://a.example/x.png"), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(raw)), {});
  EXPECT_EQ(content, "image/png\n" + bytes);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(entry.path().filename().string().size(), 64u) << entry.path();
  }
  EXPECT_EQ(files, 1);
  struct stat info {};
  ASSERT_EQ(stat((dir / image_cache_name("http://a.example/x.png")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(ImageCache, ConcurrentWritesOfOneUrlNeverMix) {
  const std::string u = "http://a.example/same.png";
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      std::string body(256 * 1024, static_cast<char>('a' + w));
      for (int i = 0; i < 10; ++i) write_cached_image(dir, u, {"image/png", body});
    });
  }
  for (auto& writer : writers) writer.join();
  auto image = read_cached_image(dir, u);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->bytes.size(), 256u * 1024);
  EXPECT_EQ(image->bytes.find_first_not_of(image->bytes[0]), std::string::npos);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(ImageCache, FailedWriteKeepsTheOlderFile) {
  const std::string u = "http://a.example/keep.png";
  put(u, "image/png\nold");
  write_cached_image(dir / "missing-folder", u, {"image/png", "new"});
  EXPECT_EQ(read_cached_image(dir, u)->bytes, "old");
}

}  // namespace
}  // namespace lumora::img
