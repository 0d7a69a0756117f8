// What may reach one view's page: the program's scripts call window.__lumoraShell, which exists
// only once the bootstrap of the page now shown has run, as it says with a "ready" message. An
// event waits for it; an answer goes only to the page that made the call. States:
//   no bridge -> ready:     bridge_ready (the bootstrap's message), handing over what waited
//   ready     -> loading:   load_started (the page shown keeps its bridge until a commit)
//   loading   -> no bridge: load_committed (a new page, whose bootstrap has not run yet)
//   loading   -> as before: load_finished without a commit (the load failed; the page stays)
// A view starts with no bridge; what waits goes with the view. Main thread.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform {

// Events kept for a page whose bridge is not there yet; past it the oldest go.
inline constexpr size_t kMaxHeldScripts = 512;

class PageGate {
 public:
  // A load of the view began, put a new page in place, or ended.
  void load_started();
  void load_committed();
  // The scripts to run now, oldest first: what waited, when the load never put a page in place.
  std::vector<std::string> load_finished();
  // The page's bootstrap installed its bridge: the scripts to run now, oldest first.
  std::vector<std::string> bridge_ready();

  // An event's script: given back to run now, or kept until the page has its bridge.
  std::optional<std::string> event(std::string script);
  // A script that answers a call (its reply, a message on its channel): given back to run now;
  // kept while a load may still leave the calling page in place; dropped once that page is gone.
  std::optional<std::string> answer(std::string script);

 private:
  struct Held {
    std::string script;
    bool event;
  };
  void hold(std::string script, bool event);
  std::vector<std::string> release();

  bool ready_ = false;
  // While a load has not put a page in place: whether the page still shown has its bridge.
  std::optional<bool> before_load_;
  std::deque<Held> held_;
};

}  // namespace lumora::platform
