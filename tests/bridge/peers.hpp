// Loopback peers and a raw client for the bridge tests: microsocks with or without credentials,
// the Python origin that records what reaches it, and plain sockets for byte-exact exchanges.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/net_fixtures.hpp"

namespace lumora::bridge::testing {

using Credentials = std::pair<std::string, std::string>;

// microsocks on 127.0.0.1 at a free port; with credentials it takes only those.
class MicroSocks {
 public:
  explicit MicroSocks(std::optional<Credentials> credentials = std::nullopt) {
    if (access("/usr/bin/microsocks", X_OK) != 0) return;
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      const int port = testnet::free_loopback_port();
      // Through sh only to silence its per-client lines; exec keeps the process id.
      std::string command = "exec /usr/bin/microsocks -i 127.0.0.1 -p " + std::to_string(port);
      if (credentials)
        command += " -u '" + credentials->first + "' -P '" + credentials->second + "'";
      child_ = std::make_unique<testnet::Child>(
          std::vector<std::string>{"/bin/sh", "-c", command + " 2>/dev/null"});
      for (int i = 0; i < 300 && port_ == 0; ++i) {  // up to 9 s on a loaded machine
        if (testnet::port_accepts("127.0.0.1", port))
          port_ = port;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      if (port_ == 0) child_.reset();
    }
  }
  bool ready() const { return port_ > 0; }
  uint16_t port() const { return static_cast<uint16_t>(port_); }
  void stop() {
    child_.reset();
    port_ = 0;
  }

 private:
  int port_ = 0;
  std::unique_ptr<testnet::Child> child_;
};

// The recording origin (tests/bridge/origin_server.py).
class Origin {
 public:
  Origin() {
    child_ = std::make_unique<testnet::Child>(std::vector<std::string>{
        "python3", testnet::source_path("tests/bridge/origin_server.py"), "--host", "127.0.0.1"});
    if (auto line = child_->read_line(std::chrono::seconds(30)); line && line->starts_with("PORT "))
      port_ = std::atoi(line->c_str() + 5);
  }
  bool ready() const { return port_ > 0; }
  uint16_t port() const { return static_cast<uint16_t>(port_); }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }

  // The records of every connection, once each has ended (at most 20 s of waiting).
  nlohmann::json records() const {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 400; ++i) {
      list = nlohmann::json::parse(testnet::raw_http_get("127.0.0.1", port_, "/__log"), nullptr,
                                   false);
      bool all_done = list.is_array();
      if (all_done)
        for (const auto& record : list) all_done = all_done && record.value("done", false);
      if (all_done) return list;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return list;
  }

 private:
  int port_ = 0;
  std::unique_ptr<testnet::Child> child_;
};

// The scripted SOCKS server (tests/bridge/socks_server.py): SOCKS4, 4a and 5 without
// authentication or with one login; it tells each target it is asked for, then relays (or,
// refusing, rejects it).
class ScriptedSocks {
 public:
  // login: "user:password", the only RFC 1929 login it then takes.
  explicit ScriptedSocks(bool refuse = false, std::optional<std::string> login = std::nullopt) {
    std::vector<std::string> argv = {"python3",
                                     testnet::source_path("tests/bridge/socks_server.py")};
    if (refuse) argv.push_back("--refuse");
    if (login) argv.insert(argv.end(), {"--login", *login});
    child_ = std::make_unique<testnet::Child>(argv);
    if (auto line = child_->read_line(std::chrono::seconds(30)); line && line->starts_with("PORT "))
      port_ = std::atoi(line->c_str() + 5);
  }
  bool ready() const { return port_ > 0; }
  uint16_t port() const { return static_cast<uint16_t>(port_); }

  // The next CONNECT asked of it: {version, host, port, user}; null when none came within wait.
  nlohmann::json next_dial(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
    std::optional<std::string> line = child_->read_line(wait);
    if (!line || !line->starts_with("DIAL ")) return nullptr;
    return nlohmann::json::parse(line->substr(5), nullptr, false);
  }

 private:
  int port_ = 0;
  std::unique_ptr<testnet::Child> child_;
};

// A plain TCP client of 127.0.0.1 with bounded waits.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
  }
  ~RawClient() { close_now(); }
  void close_now() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  // False when the bridge has closed its side so that writing fails.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Everything until the peer ends its sending (closed() then holds) or timeout passes.
  std::string read_to_end(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return read_until([](const std::string&) { return false; }, timeout);
  }

  // Reads until at least size bytes have arrived (or the end, or timeout).
  std::string read_bytes(size_t size,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return read_until([size](const std::string& got) { return got.size() >= size; }, timeout);
  }

  // True once a read has seen the peer's end of sending.
  bool closed() const { return closed_; }

  // True when the peer has closed by now, without waiting (nothing sent to us is consumed).
  bool closed_by_now() {
    char probe = 0;
    const ssize_t got = recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
    return closed_;
  }

  void shutdown_send() { ::shutdown(fd_, SHUT_WR); }

 private:
  template <class Enough>
  std::string read_until(Enough enough, std::chrono::milliseconds timeout) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && !enough(out) && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      char buffer[16384];
      ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      out.append(buffer, static_cast<size_t>(got));
    }
    return out;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

// A TCP listener on 127.0.0.1 that never accepts: connections to it complete and then hear
// nothing (a SOCKS server that never answers).
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&in), sizeof in);
    listen(fd_, 16);
    socklen_t length = sizeof in;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &length);
    port_ = ntohs(in.sin_port);
  }
  ~SilentListener() { close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  uint16_t port() const { return port_; }

  // True once a connection waits in its queue (at most 20 s of waiting).
  bool wait_for_connection() const {
    pollfd fd{fd_, POLLIN, 0};
    return poll(&fd, 1, 20'000) == 1;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Polls done every 20 ms until it holds; false when it still does not after 20 s.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The number of open descriptors of this process.
inline int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count - 1;  // the directory's own
}

// The number of threads of this process.
inline int thread_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace lumora::bridge::testing
