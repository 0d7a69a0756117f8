// The fake Xtream-style provider (tests/fake_provider/provider.py) as a child process, with its
// control calls (scripts of outcomes, standing answers, catalogue sizes, the request log). Its
// docstring lists the port modes, the outcomes and the control paths. Header-only so benchmarks
// can use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "support/net_fixtures.hpp"

namespace lumora::testnet {

struct FakeProviderOptions {
  std::string mode = "plain";  // plain, tls-silent, tls-or-plain, tls-bad-cert
  std::string host = "127.0.0.1";
  std::string user = "usuario";
  std::string password = "clave-9f3k2";
  // Generated catalogue sizes (the provider's defaults: 12, 8, 5).
  std::optional<int> live = std::nullopt;
  std::optional<int> vod = std::nullopt;
  std::optional<int> series = std::nullopt;
};

struct LoopbackReply {
  int status = 0;  // 0 when no answer came
  std::string body;
};

// One HTTP/1.0 request over a socket of its own (not through the client under test); the body
// is read until the peer closes.
inline LoopbackReply loopback_request(
    const std::string& ip, int port, const std::string& method, const std::string& target,
    const std::string& body = {}, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const bool v6 = ip.find(':') != std::string::npos;
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_storage storage{};
  socklen_t length;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, ip.c_str(), &in6->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &in->sin_addr);
    length = sizeof(sockaddr_in);
  }
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
    std::string request = method + " " + target + " HTTP/1.0\r\nHost: fake\r\n";
    if (!body.empty()) {
      request +=
          "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n";
    }
    request += "\r\n" + body;
    size_t written = 0;
    while (written < request.size()) {
      ssize_t sent = write(fd, request.data() + written, request.size() - written);
      if (sent <= 0) break;
      written += static_cast<size_t>(sent);
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[16384];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      reply.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  LoopbackReply result;
  size_t head_end = reply.find("\r\n\r\n");
  if (reply.starts_with("HTTP/") && head_end != std::string::npos) {
    size_t space = reply.find(' ');
    result.status = std::atoi(reply.c_str() + space + 1);
    result.body = reply.substr(head_end + 4);
  }
  return result;
}

// The provider process; ended and reaped with the object. It also ends when this process dies
// (it watches its standard input).
class FakeProvider {
 public:
  explicit FakeProvider(FakeProviderOptions options = {}) : options_(std::move(options)) {
    std::vector<std::string> argv{
        "python3",          source_path("tests/fake_provider/provider.py"),
        "--mode",           options_.mode,
        "--host",           options_.host,
        "--user",           options_.user,
        "--password",       options_.password,
        "--exit-with-stdin"};
    auto size = [&](const char* flag, const std::optional<int>& value) {
      if (value) argv.insert(argv.end(), {flag, std::to_string(*value)});
    };
    size("--live", options_.live);
    size("--vod", options_.vod);
    size("--series", options_.series);
    child_ = std::make_unique<Child>(argv);
    // Key generation may take a while on a loaded machine.
    auto line = child_->read_line(std::chrono::seconds(60));
    if (!line) return;
    Json ready = Json::parse(*line, nullptr, false);
    if (!ready.is_object() || !ready["port"].is_number_integer()) return;
    port_ = ready["port"].get<int>();
    if (ready["ca"].is_string()) ca_file_ = ready["ca"].get<std::string>();
  }
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;

  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  // The test CA's PEM file (TLS modes), for net::set_extra_ca_file; empty in plain mode.
  const std::string& ca_file() const { return ca_file_; }
  const std::string& user() const { return options_.user; }
  const std::string& password() const { return options_.password; }
  // "127.0.0.1:port", a server typed without a scheme.
  std::string address() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(port_);
  }
  std::string server() const { return "http://" + address(); }
  std::string https_server() const { return "https://" + address(); }
  std::string api_url(bool https = false) const {
    return (https ? https_server() : server()) + "/player_api.php";
  }

  // The control path's JSON answer; null when the call failed.
  Json control(const std::string& method, const std::string& path,
               const Json& body = nullptr) const {
    LoopbackReply reply =
        loopback_request(options_.host, port_, method, path, body.is_null() ? "" : body.dump());
    if (reply.status != 200) return nullptr;
    return Json::parse(reply.body, nullptr, false);
  }
  // Outcomes consumed one per request of action ("account": no action); true when taken.
  bool script(const std::string& action, const Json& outcomes,
              const std::string& method = "GET") const {
    return ok(control("POST", "/__fake/script",
                      Json{{"action", action}, {"method", method}, {"outcomes", outcomes}}));
  }
  // Outcomes consumed one per request of another route (the M3U lists: "/m3u/list.m3u").
  bool script_path(const std::string& path, const Json& outcomes,
                   const std::string& method = "GET") const {
    return ok(control("POST", "/__fake/script",
                      Json{{"path", path}, {"method", method}, {"outcomes", outcomes}}));
  }
  // The plain-HTTP address of a path and query on the provider ("/m3u/list.m3u?entries=5").
  std::string url(const std::string& target) const { return server() + target; }
  // A standing outcome for every request of action; an empty object removes it.
  bool answer(const std::string& action, Json outcome) const {
    outcome["action"] = action;
    return ok(control("POST", "/__fake/answer", outcome));
  }
  // {"live": N, "vod": N, "series": N, "framing": "chunked"|"length"}, each optional.
  bool catalogue(const Json& sizes) const {
    return ok(control("POST", "/__fake/catalogue", sizes));
  }
  bool credentials(const std::string& user, const std::string& password) const {
    return ok(control("POST", "/__fake/credentials", Json{{"user", user}, {"password", password}}));
  }
  bool reset() const { return ok(control("POST", "/__fake/reset", Json::object())); }
  // The requests from seq since on: an array of {"seq", "time", "method", "target", "params",
  // "headers", "connection", "tls", "key", "outcome", ...}.
  Json log(size_t since = 0) const {
    return control("GET", "/__fake/log?since=" + std::to_string(since));
  }
  Json connections() const { return control("GET", "/__fake/connections"); }
  Json scripts() const { return control("GET", "/__fake/scripts"); }

 private:
  static bool ok(const Json& answer) {
    return answer.is_object() && answer.contains("ok") && answer["ok"] == true;
  }

  FakeProviderOptions options_;
  std::unique_ptr<Child> child_;
  int port_ = 0;
  std::string ca_file_;
};

}  // namespace lumora::testnet
