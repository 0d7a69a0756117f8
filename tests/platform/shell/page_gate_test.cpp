// What reaches a view's page through its loads: events wait for the page's bridge, answers go
// only to the page load that called, and a load that never puts a page in place changes nothing.
#include "platform/shell/page_gate.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lumora::platform {
namespace {

// Runs steps on a fresh gate: "event:x" and "answer:x" send script x, "start", "commit",
// "finish" and "ready" are the view's loads and its page's ready message. "call:x" is a call
// that the page shown makes, which "answer:x" answers later; an answer without its call answers
// one of the page now shown. The scripts run, in order.
std::vector<std::string> run(const std::vector<std::string>& steps) {
  PageGate gate;
  std::map<std::string, std::uint64_t> calls;  // the page load each call came from
  std::vector<std::string> ran;
  auto add = [&ran](std::vector<std::string> scripts) {
    ran.insert(ran.end(), scripts.begin(), scripts.end());
  };
  for (const auto& step : steps) {
    if (step.starts_with("event:")) {
      if (auto now = gate.event(step.substr(6))) ran.push_back(*now);
    } else if (step.starts_with("call:")) {
      calls[step.substr(5)] = gate.page_load();
    } else if (step.starts_with("answer:")) {
      std::string script = step.substr(7);
      auto call = calls.find(script);
      std::uint64_t load = call == calls.end() ? gate.page_load() : call->second;
      if (auto now = gate.answer(script, load)) ran.push_back(*now);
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

// Steps given to run(), and the scripts they run.
struct Case {
  const char* what;
  std::vector<std::string> steps;
  std::vector<std::string> ran;
};

// steps after a first page has loaded and has its bridge.
std::vector<std::string> after_load(std::vector<std::string> steps) {
  const std::vector<std::string> loaded = {"start", "commit", "ready"};
  steps.insert(steps.begin(), loaded.begin(), loaded.end());
  return steps;
}

TEST(PageGate, ScriptsReachOnlyAPageWithItsBridge) {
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

// A page's call ids count from 1: the answer to a call of a page that a reload or a navigation
// replaced must not settle the next page's call of the same id, however late it comes.
TEST(PageGate, AnAnswerReachesOnlyThePageLoadThatCalled) {
  const Case cases[] = {
      {"the calling page gets its answers",
       after_load({"call:a1", "answer:a1", "answer:a1"}),
       {"a1", "a1"}},
      {"an answer that comes after the new page has its bridge",
       after_load({"call:a1", "start", "commit", "ready", "call:b1", "answer:a1", "answer:b1"}),
       {"b1"}},
      {"the new page's ready seen before its commit",
       after_load({"call:a1", "start", "ready", "answer:a1", "commit", "finish", "answer:a1"}),
       {}},
      {"a call the old page made while the load was on its way",
       after_load({"start", "call:a1", "commit", "ready", "answer:a1"}),
       {}},
      {"two reloads: neither earlier page is answered in the third",
       after_load({"call:a1", "start", "commit", "ready", "call:b1", "start", "commit", "ready",
                   "answer:a1", "answer:b1"}),
       {}},
      {"a load that fails leaves the page its calls, whenever they are answered",
       after_load({"call:a1", "call:a2", "start", "answer:a1", "finish", "answer:a2"}),
       {"a1", "a2"}},
      {"two loads begun, neither put in place",
       after_load({"call:a1", "start", "start", "finish", "answer:a1"}),
       {"a1"}},
      {"two loads begun, the second put in place: one new page",
       after_load(
           {"call:a1", "start", "start", "commit", "ready", "call:b1", "answer:a1", "answer:b1"}),
       {"b1"}},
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

TEST(PageGate, AnAnswerHeldDuringALoadOutlastsTheEventsThatFollowIt) {
  // A call of the page shown, answered while a load is under way, then more events than are kept:
  // the load fails, the page stays, and its call still gets its answer.
  std::vector<std::string> steps = after_load({"call:reply", "start", "answer:reply"});
  std::vector<std::string> expected = {"reply"};
  const size_t sent = kMaxHeldScripts + 10;
  for (size_t i = 0; i < sent; ++i) {
    steps.push_back("event:" + std::to_string(i));
    if (i >= sent - (kMaxHeldScripts - 1)) expected.push_back(std::to_string(i));
  }
  steps.push_back("finish");
  EXPECT_EQ(run(steps), expected);
}

}  // namespace
}  // namespace lumora::platform
