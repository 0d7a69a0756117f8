// Fixtures of the update tests: a minisign key pair made at test time (no password), signatures
// made with the minisign program, and the loopback HTTPS update server with its test CA.
#pragma once

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "support/files.hpp"
#include "support/net_fixtures.hpp"

extern char** environ;

namespace lumora::testupdate {

// Runs a program with its output discarded; its exit code, or -1 when it could not run.
inline int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A key pair made by `minisign -G -W` in a folder of its own.
class SigningKey {
 public:
  SigningKey() {
    ready_ = run_program({"minisign", "-G", "-W", "-p", public_file().string(), "-s",
                          secret_file().string()}) == 0;
  }
  bool ready() const { return ready_; }
  std::filesystem::path public_file() const { return dir_.path() / "key.pub"; }
  std::filesystem::path secret_file() const { return dir_.path() / "key.sec"; }
  // The public-key text and its Base64 encoding, the configuration's form.
  std::string public_text() const { return testing::read_file(public_file()); }
  std::string encoded_public_key() const { return base64(public_text()); }

  // The signature text of data with the trusted comment (prehashed "ED", or legacy "Ed").
  std::string sign(std::string_view data, const std::string& trusted_comment,
                   bool legacy = false) const {
    auto file = dir_.path() / "data";
    auto signature = dir_.path() / "data.minisig";
    testing::write_file(file, data);
    std::filesystem::remove(signature);
    std::vector<std::string> argv{"minisign", "-S",           "-s", secret_file().string(),
                                  "-m",       file.string(),  "-x", signature.string(),
                                  "-t",       trusted_comment};
    if (legacy) argv.push_back("-l");
    if (run_program(argv) != 0) return {};
    return testing::read_file(signature);
  }

 private:
  testing::TempDir dir_;
  bool ready_ = false;
};

// The HTTPS update server (update_server.py) serving the files of root; ended with the object.
// With a log file, the path of every request is appended to it, one a line.
class UpdateServer {
 public:
  explicit UpdateServer(const std::filesystem::path& root, const std::filesystem::path& log = {}) {
    std::vector<std::string> argv{"python3", testnet::source_path("tests/update/update_server.py"),
                                  "--root", root.string()};
    if (!log.empty()) argv.insert(argv.end(), {"--log", log.string()});
    child_ = std::make_unique<testnet::Child>(std::move(argv));
    // The test CA's keys are made first: allow for a loaded machine.
    auto line = child_->read_line(std::chrono::seconds(60));
    if (!line) return;
    Json ready = Json::parse(*line, nullptr, false);
    if (!ready.is_object() || !ready["port"].is_number_integer() || !ready["ca"].is_string())
      return;
    port_ = ready["port"].get<int>();
    ca_file_ = ready["ca"].get<std::string>();
  }
  bool ready() const { return port_ > 0; }
  const std::string& ca_file() const { return ca_file_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<testnet::Child> child_;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace lumora::testupdate
