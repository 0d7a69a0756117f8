// Updates of the program: asking the update endpoint for a newer version, downloading the
// package, verifying its minisign signature with the configured key before anything is written,
// and replacing the program file. Every call blocks; the desktop shell runs them off its main
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "proxy/proxy_state.hpp"
#include "update/package_owner.hpp"

namespace lumora::update {

// The operating system in the endpoint's path.
inline constexpr std::string_view kTarget = "linux";
// The largest package accepted.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{512} * 1024 * 1024;

// The processor architecture in the endpoint's path ("x86_64", "aarch64", ...). Any thread.
std::string_view host_arch();

struct UpdaterSettings {
  // HTTPS URL templates, tried in order; "{{target}}", "{{arch}}" and "{{current_version}}"
  // stand for target, arch and current_version.
  std::vector<std::string> endpoints;
  std::string pubkey;           // the Base64 encoding of a minisign public-key text
  std::string current_version;  // of the program file
  std::string target = std::string(kTarget);
  std::string arch = std::string(host_arch());
  std::filesystem::path program_file;  // what an installation replaces
  // dpkg's folder, whose file lists say whether the package manager installed program_file.
  std::filesystem::path dpkg_folder = std::string(kDpkgFolder);
  // The proxy in use, applied to every request as to the program's other requests; must
  // outlive every call.
  const proxy::ProxyState* proxy = nullptr;
};

// Extra request headers a page may pass with a call.
struct RequestOptions {
  std::vector<std::pair<std::string, std::string>> headers;
};

// The options of a page's "headers" member: absent or null for none, else an object of header
// names (HTTP tokens) to texts without line breaks or NUL. Any thread.
Result<RequestOptions> read_request_options(const Json& headers);

// A newer version the endpoint offers. The endpoint answers 204 (no content) for none, or 200
// with a JSON object: "version" (a semantic version), "url" (HTTPS address of the package: the
// new program file itself), "signature" (the Base64 encoding of the package's minisign
// signature text) and, optional, "notes" and "pub_date".
struct UpdateOffer {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  Json raw;  // the endpoint's whole answer
  std::string url;
  std::string signature;  // the signature text, decoded
};

// A downloaded package whose signature verified against the configured key, with the version
// its trusted comment names ("version:<v>" among its tab- or space-separated fields).
class VerifiedPackage {
 public:
  const std::string& bytes() const { return bytes_; }
  const std::string& version() const { return version_; }

 private:
  VerifiedPackage(std::string bytes, std::string version)
      : bytes_(std::move(bytes)), version_(std::move(version)) {}
  friend Result<VerifiedPackage> verify_package(const UpdaterSettings& settings,
                                                const UpdateOffer& offer, std::string bytes);

  std::string bytes_;
  std::string version_;
};

// What a download reports as it goes; any member may be empty. Called on the downloading thread.
struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
  std::function<void()> finished;
};

// The offer of the first endpoint that answers, or none when it offers no version newer than
// current_version; an error when none answers usably. stop (may be null) ends a request early.
// Blocks; any thread.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterSettings& settings,
                                                    const RequestOptions& options,
                                                    const std::atomic<bool>* stop = nullptr);

// The offer's package, downloaded and verified (verify_package); an error when the download or
// the verification fails. Nothing is written to disk. Blocks; any thread.
Result<VerifiedPackage> download_package(const UpdaterSettings& settings, const UpdateOffer& offer,
                                         const RequestOptions& options,
                                         const DownloadEvents& events,
                                         const std::atomic<bool>* stop = nullptr);

// bytes as a verified package: the signature of offer verifies with the settings' key, and the
// version its trusted comment names is the offer's version and newer than current_version (so
// an old package, even one signed, never replaces a newer program). Any thread.
Result<VerifiedPackage> verify_package(const UpdaterSettings& settings, const UpdateOffer& offer,
                                       std::string bytes);

// Whether an installation could replace the program file as this process runs: asked before
// anything is downloaded, so a program the package manager installed (whoever runs it) or one
// the user may not write fails its installation at once. Blocks; any thread.
Status check_installable(const UpdaterSettings& settings);

// Replaces the program file with the package (replace_file_atomically) when the package's
// version is newer than current_version and the package manager did not install the file.
// Blocks; any thread.
Status install_package(const UpdaterSettings& settings, const VerifiedPackage& package);

}  // namespace lumora::update
