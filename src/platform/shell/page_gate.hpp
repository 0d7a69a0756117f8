// What may reach one view's page: the program's scripts call window.__lumoraShell, which exists
// only once the bootstrap of the page now shown has run, as it says with a "ready" message. An
// event waits for it; an answer goes only to the page that made the call, known by its page load
// (a number that rises with each page the view shows). States:
//   no bridge -> ready:     bridge_ready (the bootstrap's message), handing over what waited
//   ready     -> loading:   load_started (the page shown keeps its bridge until a commit)
//   loading   -> no bridge: load_committed (a new page, whose bootstrap has not run yet; the
//                           page load rises), or bridge_ready seen before the commit
//   loading   -> as before: load_finished without a commit (the load failed; the page stays)
// A view starts with no bridge; what waits goes with the view. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform {

// Events kept for a page whose bridge is not there yet; past it the oldest events go (answers
// to its calls stay).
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
  // The page now shown: what a call made now carries (CallerPage::load).
  std::uint64_t page_load() const { return load_; }
  // A script that answers a call the page of load made (its reply, a message on its channel):
  // given back to run now; kept while a load may still leave the calling page in place; dropped
  // once that page is gone, even when the page now shown has its bridge.
  std::optional<std::string> answer(std::string script, std::uint64_t load);

 private:
  struct Held {
    std::string script;
    bool event;
  };
  void hold(std::string script, bool event);
  std::vector<std::string> release();

  bool ready_ = false;
  std::uint64_t load_ = 0;  // raised by each commit of a load
  // While a load has not put a page in place: whether the page still shown has its bridge.
  std::optional<bool> before_load_;
  std::deque<Held> held_;
};

}  // namespace lumora::platform
