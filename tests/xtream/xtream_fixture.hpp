// Test helpers of the Xtream client: awaiting a task from a test, and the request log of the
// fake provider by action.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <asio.hpp>

#include "import/import.hpp"
#include "net/http_api_client.hpp"
#include "net/http_client.hpp"
#include "proxy/proxy_state.hpp"
#include "support/fake_provider_suite.hpp"
#include "xtream/xtream.hpp"

namespace lumora::xtream::testing {

// An io_context on a thread of its own that runs one awaited task at a time for a test.
class TaskRunner {
 public:
  TaskRunner() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
  ~TaskRunner() {
    work_.reset();
    io_.stop();
    thread_.join();
  }

  // The task's value, waiting for it.
  template <class T>
  T run(asio::awaitable<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    asio::co_spawn(
        io_,
        [](asio::awaitable<T> inner,
           std::shared_ptr<std::promise<T>> out) -> asio::awaitable<void> {
          T value = co_await std::move(inner);
          out->set_value(std::move(value));
        }(std::move(task), promise),
        asio::detached);
    return future.get();
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

// The API clients of tests: the provider-API settings (no proxy), optionally with a total time.
inline ClientPtr api_client(long total_timeout_ms = net::kApiTotalTimeoutMs) {
  proxy::ProxyState none;
  net::HttpClientSettings settings = net::api_client_settings(none);
  settings.total_timeout_ms = total_timeout_ms;
  return std::make_shared<const net::HttpClient>(std::move(settings));
}

// The import's bound on each list, as the imports give it.
inline ListBound import_bound() {
  return {import::kMaxListEntries, import::too_many_entries_error()};
}

inline ProviderClients clients() {
  proxy::ProxyState none;
  return ProviderClients{
      api_client(), std::make_shared<const net::HttpClient>(net::api_list_client_settings(none)),
      nullptr, import_bound()};
}

// The logged requests of one key (an action, or "account"), in order.
using testnet::requests_of;

// The decoded query pairs of one logged request.
inline std::vector<std::pair<std::string, std::string>> params_of(const Json& entry) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Json& pair : entry["params"])
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  return out;
}

}  // namespace lumora::xtream::testing
