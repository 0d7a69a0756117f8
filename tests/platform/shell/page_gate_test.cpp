// What reaches a view's page through its loads: events wait for the page's bridge, answers go
// only to the page that called, and a load that never puts a page in place changes nothing.
#include "platform/shell/page_gate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::platform {
namespace {

// Runs steps on a fresh gate: "event:x" and "answer:x" send script x, "start", "commit",
// "finish" and "ready" are the view's loads and its page's ready message. The scripts run, in
// order.
std::vector<std::string> run(const std::vector<std::string>& steps) {
  PageGate gate;
  std::vector<std::string> ran;
  auto add = [&ran](std::vector<std::string> scripts) {
    ran.insert(ran.end(), scripts.begin(), scripts.end());
  };
  for (const auto& step : steps) {
    if (step.starts_with("event:")) {
      if (auto now = gate.event(step.substr(6))) ran.push_back(*now);
    } else if (step.starts_with("answer:")) {
      if (auto now = gate.answer(step.substr(7))) ran.push_back(*now);
    } else if (step == "start") {
      gate.load_started();
    } else if (step == "commit") {
      gate.load_committed();
    } else if (step == "finish") {
      add(gate.load_finished());
    } else if (step == "ready") {
      add(gate.bridge_ready());
    } else {
      ADD_FAILURE() << "unknown step " << step;
    }
  }
  return ran;
}

TEST(PageGate, ScriptsReachOnlyAPageWithItsBridge) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> ran;
  };
  const std::vector<std::string> loaded = {"start", "commit", "ready"};
  auto after_load = [&loaded](std::vector<std::string> steps) {
    steps.insert(steps.begin(), loaded.begin(), loaded.end());
    return steps;
  };
  const Case cases[] = {
      {"a new view keeps its events until its page is ready; no page called before",
       {"event:e1", "answer:a1", "start", "event:e2", "commit", "event:e3", "ready", "event:e4"},
       {"e1", "e2", "e3", "e4"}},
      {"a page with its bridge gets everything at once",
       after_load({"event:e1", "answer:a1", "finish", "event:e2"}),
       {"e1", "a1", "e2"}},
      {"a reload: events wait for the new page, the old page's answers go with it",
       after_load({"start", "event:e1", "answer:a1", "commit", "answer:a2", "ready", "event:e2"}),
       {"e1", "e2"}},
      {"a load that never puts a page in place leaves the page and what waited, in order",
       after_load({"start", "event:e1", "answer:a1", "event:e2", "finish", "event:e3"}),
       {"e1", "a1", "e2", "e3"}},
      {"the new page's ready seen before its commit",
       after_load({"start", "answer:a1", "event:e1", "ready", "commit", "finish", "event:e2"}),
       {"e1", "e2"}},
      {"a second load begun before the first commits",
       after_load({"start", "event:e1", "start", "event:e2", "finish"}),
       {"e1", "e2"}},
      {"a failed first load: the view still has no page with a bridge",
       {"start", "event:e1", "finish", "event:e2", "answer:a1", "start", "commit", "ready"},
       {"e1", "e2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.steps), c.ran) << c.what;
}

TEST(PageGate, APageThatNeverGetsItsBridgeKeepsOnlyTheNewestEvents) {
  std::vector<std::string> steps;
  std::vector<std::string> newest;
  const size_t sent = kMaxHeldScripts + 100;
  for (size_t i = 0; i < sent; ++i) {
    steps.push_back("event:" + std::to_string(i));
    if (i >= sent - kMaxHeldScripts) newest.push_back(std::to_string(i));
  }
  steps.push_back("ready");
  EXPECT_EQ(run(steps), newest);
}

}  // namespace
}  // namespace lumora::platform
