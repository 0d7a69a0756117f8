// Loopback peers for the network tests and benchmarks: the Python image server, tinyproxy with a
// generated configuration, a test host in a network namespace with an address in
// 198.18.0.0/15 (which the guard counts as public), and a scheme responder to wait on.
// Header-only so benchmarks can use it too.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "img/scheme_request.hpp"

namespace lumora::testnet {

// A scheme request's answer to wait for, with the number of times it was delivered.
class PromiseResponder final : public img::SchemeResponder {
 public:
  std::future<img::SchemeResponse> future() { return promise_.get_future(); }
  int deliveries() const { return deliveries_.load(); }

 protected:
  void deliver(img::SchemeResponse response) override {
    if (deliveries_.fetch_add(1) == 0) promise_.set_value(std::move(response));
  }

 private:
  std::promise<img::SchemeResponse> promise_;
  std::atomic<int> deliveries_{0};
};

// The source tree: given by the build to tests; benchmarks find it from their own path
// (build-release/ lies inside the tree).
inline std::string source_path(const std::string& relative) {
#ifdef LUMORA_SOURCE_DIR
  return std::string(LUMORA_SOURCE_DIR) + "/" + relative;
#else
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return (exe.parent_path().parent_path() / relative).string();
#endif
}

// A child process with its standard input and output piped; ended (SIGTERM, then SIGKILL) and
// reaped when the owner goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return;
    // Built before fork: the child of a threaded process may only make async-signal-safe calls.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      // dup2 onto the same number keeps close-on-exec (a parent started without stdin).
      fcntl(0, F_SETFD, 0);
      fcntl(1, F_SETFD, 0);
      close(in_pipe[1]);
      close(out_pipe[0]);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    stdout_fd_ = out_pipe[0];
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }

  // Writes line and a newline to its standard input; false when it is gone.
  bool write_line(const std::string& line) {
    std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(stdin_fd_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The next line of its output, or none after timeout or at its end.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{stdout_fd_, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      char c;
      if (read(stdout_fd_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return std::nullopt;
  }

  void stop() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
    if (stdout_fd_ >= 0) close(stdout_fd_);
    stdout_fd_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
};

// A plain HTTP/1.0 GET over a socket of its own (not through the client under test).
inline std::string raw_http_get(const std::string& ip, int port, const std::string& path) {
  int family = ip.find(':') != std::string::npos ? AF_INET6 : AF_INET;
  int fd = socket(family, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_storage storage{};
  socklen_t length;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &in->sin_addr);
    length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, ip.c_str(), &in6->sin6_addr);
    length = sizeof(sockaddr_in6);
  }
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: test\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, got);
  }
  close(fd);
  size_t body = reply.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

inline int json_field(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atoi(json.c_str() + at + key.size() + 3);
}

// The image server; prefix runs it through another command (ip netns exec ...).
class ImageServer {
 public:
  ImageServer(const std::string& ip, bool also_v6, std::vector<std::string> prefix = {},
              std::vector<std::string> extra = {})
      : ip_(ip) {
    std::vector<std::string> argv = std::move(prefix);
    argv.insert(argv.end(), {"python3", source_path("tests/img/img_server.py"), "--host", ip});
    if (also_v6) argv.push_back("--also-v6");
    argv.insert(argv.end(), extra.begin(), extra.end());
    child_ = std::make_unique<Child>(argv);
    if (auto line = child_->read_line(std::chrono::seconds(30)); line && line->starts_with("PORT "))
      port_ = std::atoi(line->c_str() + 5);
  }
  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& ip() const { return ip_; }
  std::string base() const { return "http://" + ip_ + ":" + std::to_string(port_); }
  int hits() const { return json_field(raw_http_get(ip_, port_, "/__hits"), "hits"); }
  int connections() const { return json_field(raw_http_get(ip_, port_, "/__hits"), "connections"); }
  int max_inflight() const {
    return json_field(raw_http_get(ip_, port_, "/__hits"), "max_inflight");
  }

 private:
  std::string ip_;
  int port_ = 0;
  std::unique_ptr<Child> child_;
};

inline int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
  socklen_t length = sizeof in;
  getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
  int port = ntohs(in.sin_port);
  close(fd);
  return port;
}

inline bool port_accepts(const std::string& ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip.c_str(), &in.sin_addr);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
  close(fd);
  return ok;
}

// tinyproxy on 127.0.0.1 with a generated configuration; with an upstream, every request goes
// on to that HTTP peer, so the target's name is never looked up.
class Tinyproxy {
 public:
  explicit Tinyproxy(std::optional<std::string> upstream = std::nullopt) {
    if (access("/usr/bin/tinyproxy", X_OK) != 0) return;
    dir_ = std::filesystem::temp_directory_path() /
           ("lumora-tinyproxy-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      int port = free_loopback_port();
      std::ofstream conf(dir_ / "tinyproxy.conf");
      conf << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 100\n"
           << "Allow 127.0.0.1\nLogLevel Critical\nLogFile \"" << (dir_ / "log").string()
           << "\"\nDisableViaHeader No\n";
      if (upstream) conf << "Upstream http " << *upstream << "\n";
      conf.close();
      child_ = std::make_unique<Child>(std::vector<std::string>{
          "/usr/bin/tinyproxy", "-d", "-c", (dir_ / "tinyproxy.conf").string()});
      for (int i = 0; i < 300; ++i) {  // up to 9 s on a loaded machine
        if (port_accepts("127.0.0.1", port)) {
          port_ = port;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      if (port_ == 0) child_.reset();
    }
  }
  ~Tinyproxy() {
    child_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool ready() const { return port_ > 0; }
  uint16_t port() const { return static_cast<uint16_t>(port_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  std::filesystem::path dir_;
  int port_ = 0;
  std::unique_ptr<Child> child_;
};

inline int run_quiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// A network namespace joined to this one by a veth pair, with addresses in 198.18.0.0/15 picked
// from the process id so parallel test processes never share one. Needs root and iproute2.
class NetnsHost {
 public:
  NetnsHost() {
    const int id = static_cast<int>(getpid()) % 16384;
    name_ = "lumora-t" + std::to_string(id);
    host_if_ = "lmh" + std::to_string(id);
    ns_if_ = "lmn" + std::to_string(id);
    const int third = 18 * 256 + (id >> 6);  // 198.18.0.0 - 198.19.255.255
    const int fourth = (id & 63) * 4;
    const std::string prefix =
        "198." + std::to_string(third / 256) + "." + std::to_string(third % 256) + ".";
    host_ip_ = prefix + std::to_string(fourth + 1);
    ns_ip_ = prefix + std::to_string(fourth + 2);
    run_quiet("ip link del " + host_if_);
    run_quiet("ip netns del " + name_);
    const std::string ns = "ip netns exec " + name_ + " ";
    ready_ = run_quiet("ip netns add " + name_) == 0 &&
             run_quiet("ip link add " + host_if_ + " type veth peer name " + ns_if_) == 0 &&
             run_quiet("ip link set " + ns_if_ + " netns " + name_) == 0 &&
             run_quiet("ip addr add " + host_ip_ + "/30 dev " + host_if_) == 0 &&
             run_quiet("ip link set " + host_if_ + " up") == 0 &&
             run_quiet(ns + "ip addr add " + ns_ip_ + "/30 dev " + ns_if_) == 0 &&
             run_quiet(ns + "ip link set " + ns_if_ + " up") == 0 &&
             run_quiet(ns + "ip link set lo up") == 0;
  }
  ~NetnsHost() {
    run_quiet("ip link del " + host_if_);
    run_quiet("ip netns del " + name_);
  }
  bool ready() const { return ready_; }
  const std::string& ip() const { return ns_ip_; }
  std::vector<std::string> exec_prefix() const { return {"ip", "netns", "exec", name_}; }

 private:
  std::string name_, host_if_, ns_if_, host_ip_, ns_ip_;
  bool ready_ = false;
};

}  // namespace lumora::testnet
