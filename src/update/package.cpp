// A downloaded package checked against the key and the offer, and its installation.
#include <vector>

#include "update/install.hpp"
#include "update/minisign.hpp"
#include "update/package_owner.hpp"
#include "update/updater.hpp"
#include "update/version.hpp"

namespace lumora::update {
namespace {

constexpr std::string_view kVersionField = "version:";

// The version the trusted comment names in its one "version:" field.
Result<std::string> signed_version(std::string_view comment) {
  std::optional<std::string_view> found;
  while (!comment.empty()) {
    size_t end = comment.find_first_of("\t ");
    std::string_view field = comment.substr(0, end);
    if (field.starts_with(kVersionField)) {
      if (found) return Err("the trusted comment names more than one version");
      found = field.substr(kVersionField.size());
    }
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  if (!found || found->empty()) return Err("the trusted comment names no version");
  return std::string(*found);
}

}  // namespace

std::string_view host_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

Result<VerifiedPackage> verify_package(const UpdaterSettings& settings, const UpdateOffer& offer,
                                       std::string bytes) {
  auto key = read_encoded_public_key(settings.pubkey);
  if (!key) return Err("the update key is unusable: " + key.error());
  auto comment = verify_signature(bytes, offer.signature, *key);
  if (!comment) return Err(comment.error());
  // Only the trusted comment is signed: the endpoint's version is taken from it, never alone.
  auto version = signed_version(*comment);
  if (!version) return Err(version.error());
  if (*version != offer.version)
    return Err("the package is signed for version " + *version + ", not the offered " +
               offer.version);
  auto signed_as = parse_version(*version);
  auto current = parse_version(settings.current_version);
  if (!signed_as || !current) return Err("the signed version is not a semantic version");
  if (compare_versions(*signed_as, *current) <= 0)
    return Err("the package's version " + *version + " is not newer than " +
               settings.current_version);
  return VerifiedPackage(std::move(bytes), std::move(*version));
}

Status check_installable(const UpdaterSettings& settings) {
  if (settings.program_file.empty()) return Err("no program file to replace");
  if (Status own = check_not_packaged(settings.program_file, settings.dpkg_folder); !own)
    return own;
  return check_replaceable(settings.program_file);
}

Status install_package(const UpdaterSettings& settings, const VerifiedPackage& package) {
  if (settings.program_file.empty()) return Err("no program file to replace");
  // The program file may have been replaced since the download: never by an older one.
  auto version = parse_version(package.version());
  auto current = parse_version(settings.current_version);
  if (!version || !current || compare_versions(*version, *current) <= 0)
    return Err("the package's version " + package.version() + " is not newer than " +
               settings.current_version);
  // Root may write the package manager's files; they are still never the program's to replace.
  if (Status own = check_not_packaged(settings.program_file, settings.dpkg_folder); !own)
    return own;
  return replace_file_atomically(settings.program_file, package.bytes());
}

}  // namespace lumora::update
