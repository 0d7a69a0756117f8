// A request to one of the program's URI schemes ("img"), independent of the web view that made
// it, so that the same handler serves the shell and the headless driver.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumora::img {

struct SchemeResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Content-Type", "image/png"}
  std::string body;
};

// Settles one scheme request: the one guard that its answer is given once. Only the first
// respond takes effect. Any thread.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  void respond(SchemeResponse response) {
    if (settled_.exchange(true)) return;
    deliver(std::move(response));
  }
  bool settled() const { return settled_.load(); }

 protected:
  virtual void deliver(SchemeResponse response) = 0;

 private:
  std::atomic<bool> settled_{false};
};

// Handles one request: uri is the full address ("img://localhost/?u=..."). Called on the main
// thread; it may respond later from any thread.
using SchemeHandler =
    std::function<void(const std::string& uri, std::shared_ptr<SchemeResponder> responder)>;

}  // namespace lumora::img
