// The bridge's state of one view's page through its loads, and the scripts that wait for it.
#include "platform/shell/page_gate.hpp"

#include <algorithm>

namespace lumora::platform {

void PageGate::load_started() {
  // A second start before a commit replaces the first load: the page shown is still the same.
  if (!before_load_) before_load_ = ready_;
  ready_ = false;
}

void PageGate::load_committed() {
  if (!before_load_) return;
  // A new page: the calls of the page that went can no longer be answered.
  ++load_;
  std::erase_if(held_, [](const Held& held) { return !held.event; });
  before_load_.reset();
}

std::vector<std::string> PageGate::load_finished() {
  if (!before_load_) return {};
  ready_ = ready_ || *before_load_;
  before_load_.reset();
  return ready_ ? release() : std::vector<std::string>();
}

std::vector<std::string> PageGate::bridge_ready() {
  // Ready before the commit was seen: the new page's, and the old page's calls went with it.
  load_committed();
  ready_ = true;
  return release();
}

std::optional<std::string> PageGate::event(std::string script) {
  if (ready_) return script;
  hold(std::move(script), true);
  return std::nullopt;
}

std::optional<std::string> PageGate::answer(std::string script, std::uint64_t load) {
  // Each page counts its call ids from 1: an earlier page's answer would settle the call of the
  // same id that the page now shown made.
  if (load != load_) return std::nullopt;
  if (ready_) return script;
  if (before_load_.value_or(false)) hold(std::move(script), false);
  return std::nullopt;
}

void PageGate::hold(std::string script, bool event) {
  // The oldest event makes room; an answer is never dropped, or its call would wait for good
  // (answers are as many as the page's calls).
  if (event && held_.size() >= kMaxHeldScripts) {
    auto oldest = std::find_if(held_.begin(), held_.end(), [](const Held& h) { return h.event; });
    if (oldest != held_.end()) held_.erase(oldest);
  }
  held_.push_back(Held{std::move(script), event});
}

std::vector<std::string> PageGate::release() {
  std::vector<std::string> scripts;
  scripts.reserve(held_.size());
  for (auto& held : held_) scripts.push_back(std::move(held.script));
  held_.clear();
  return scripts;
}

}  // namespace lumora::platform
