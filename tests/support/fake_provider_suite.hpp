// The base of the suites that talk to the fake provider: one provider process for the whole
// suite, reset before each test, and a log file of each test's own.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diag/log.hpp"
#include "support/fake_provider.hpp"
#include "support/files.hpp"

namespace lumora::testnet {

// The logged requests of one key (an action, "account" or "path:<path>").
inline std::vector<Json> requests_of(const FakeProvider& fake, const std::string& key) {
  std::vector<Json> out;
  Json log = fake.log();
  if (!log.is_array()) return out;
  for (const Json& entry : log)
    if (entry.value("key", "") == key) out.push_back(entry);
  return out;
}

// Suite names itself: its static provider_options(), when it has one, says how the provider
// starts.
template <class Suite>
class FakeProviderSuite : public ::testing::Test {
 protected:
  static FakeProviderOptions provider_options() { return {}; }

  static void SetUpTestSuite() { fake_ = new FakeProvider(Suite::provider_options()); }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(fake_->ready());
    ASSERT_TRUE(fake_->reset());
    log_.set_path(log_folder_.path() / "lumoracast.log");
    ASSERT_TRUE(log_.open());
  }

  static const FakeProvider& fake() { return *fake_; }
  std::vector<Json> requests_of(const std::string& key) const {
    return testnet::requests_of(*fake_, key);
  }
  std::string log_text() const {
    std::ifstream in(log_folder_.path() / "lumoracast.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static inline FakeProvider* fake_ = nullptr;
  lumora::testing::TempDir log_folder_;
  diag::Logger log_;  // before a suite's app: its tasks may log until the app is gone
};

}  // namespace lumora::testnet
