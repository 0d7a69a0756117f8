// Which statuses belong to the play in progress. Each load and stop raises the generation; a
// status read under an earlier one, or before the file of the latest load started (mpv still
// reports the old file for an instant after a load), is not delivered.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace lumora::mpv {

class PlayGeneration {
 public:
  // What the event thread knew when it read a status: the generation and the playlist entry of
  // the last file it saw start (0 before any).
  struct Mark {
    std::uint64_t generation = 0;
    std::int64_t started_entry = 0;
  };

  // Main thread. A load or a stop: nothing read before it is delivered, nor anything after it
  // until awaited names the file to wait for.
  void raise() {
    generation_.fetch_add(1);
    awaited_entry_ = kNoEntry;
  }
  // Main thread. The playlist entry the latest load plays; its start, or that of a later entry
  // (one it redirected to), lets statuses through again.
  void await(std::int64_t entry) { awaited_entry_ = entry; }
  // Event thread. The mark of a status read now.
  Mark mark(std::int64_t started_entry) const { return {generation_.load(), started_entry}; }
  // Main thread. True when no load or stop came since the mark and the latest load's file had
  // started by then.
  bool deliverable(const Mark& mark) const {
    return mark.generation == generation_.load() && mark.started_entry >= awaited_entry_;
  }

 private:
  static constexpr std::int64_t kNoEntry = std::numeric_limits<std::int64_t>::max();
  std::atomic<std::uint64_t> generation_{0};
  std::int64_t awaited_entry_ = 0;  // main thread only
};

}  // namespace lumora::mpv
