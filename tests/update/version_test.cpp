// Semantic versions: what reads as one and the precedence that decides "newer".
#include "update/version.hpp"

#include <gtest/gtest.h>

namespace lumora::update {
namespace {

// The major number may reach 18446744073709551615, the largest 64-bit unsigned value; one more
// must be refused, not wrapped to 0.
TEST(Version, WhatReadsAsASemanticVersion) {
  for (const char* good : {"1.0.1", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1",
                           "1.0.0-0.3.7", "1.0.0-x-y-z.--", "1.0.0+20130313144700",
                           "1.0.0-beta+exp.sha.5114f85", "18446744073709551615.0.0"})
    EXPECT_TRUE(parse_version(good).has_value()) << good;
  // Leading zeros are refused in the three numbers and in numeric pre-release parts such as "01",
  // and surrounding spaces are not trimmed.
  for (const char* bad : {"", "1", "1.0", "1.0.1.2", "v1.0.1", "01.0.0", "1.02.0", "1.0.0-",
                          "1.0.0-01", "1.0.0-a..b", "1.0.0+", "1.0.0+a..b", "1.0.0-a b", " 1.0.0",
                          "1.0.0 ", "1.-1.0", "18446744073709551616.0.0", "1.0.x"})
    EXPECT_FALSE(parse_version(bad).has_value()) << bad;
}

// Numeric parts compare as numbers: beta.2 comes before beta.11, though as text "11" would sort
// first.
TEST(Version, PrecedenceOrder) {
  // Each follows the one before (the ordering example of semver 2.0.0, and more).
  const char* ordered[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                           "1.0.0",      "1.0.1",        "1.0.10",        "1.2.0",
                           "2.0.0"};
  // The 13 versions give 12 neighbouring pairs, each compared both ways so that the sign must flip
  // with the arguments.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_version(ordered[i]);
    auto b = parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(compare_versions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  // Build metadata takes no part.
  auto plain = parse_version("1.0.2");
  // Equal precedence means that a rebuild of the running version does not count as newer.
  auto built = parse_version("1.0.2+build.7");
  ASSERT_TRUE(plain && built);
  EXPECT_EQ(compare_versions(*plain, *built), 0);
}

}  // namespace
}  // namespace lumora::update
