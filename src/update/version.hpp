// Program versions as semantic versions (MAJOR.MINOR.PATCH, an optional pre-release and build),
// and their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// The version text parsed, or none when it is no semantic version. Build metadata ("+...") is
// checked and left out. Any thread.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as a precedes, equals or follows b in semantic-version precedence.
// Any thread.
int compare_versions(const Version& a, const Version& b);

}  // namespace lumora::update
