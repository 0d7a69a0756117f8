// The texts of the player's errors, as they reach the page inside error replies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::mpv {

// The client API version the player layer is written against (2.2).
inline constexpr std::uint64_t kLinkedApiVersion = 131074;
inline constexpr std::string_view kNullError = "Null";

// "Raw(-5)": a libmpv call returned an error code.
inline std::string raw_error(int code) {
  return "Raw(" + std::to_string(code) + ")";
}

// The loaded library's client API major version is not 2.
inline std::string version_mismatch_error(std::uint64_t loaded) {
  return "VersionMismatch { linked: " + std::to_string(kLinkedApiVersion) +
         ", loaded: " + std::to_string(loaded) + " }";
}

}  // namespace lumora::mpv
