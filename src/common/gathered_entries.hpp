// The entries of a list while it is read, in chunks of a fixed size of whole pages: a vector
// that doubles would hold its old and its new block at once, twice the list's size at its
// largest.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "common/pages.hpp"

namespace lumora::common {

template <class Entry>
class GatheredEntries {
 public:
  static constexpr size_t kChunkEntries = 4096;

  void push(Entry&& entry) {
    if (chunks_.empty() || chunks_.back().size() == kChunkEntries) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunkEntries);
    }
    chunks_.back().push_back(std::move(entry));
    ++size_;
  }

  size_t size() const { return size_; }

  // All entries in their order in one vector of their exact size; each chunk is given back as
  // soon as it is moved over.
  std::vector<Entry> take() {
    std::vector<Entry> all;
    all.reserve(size_);
    for (auto& chunk : chunks_) {
      std::move(chunk.begin(), chunk.end(), std::back_inserter(all));
      std::vector<Entry, PageAllocator<Entry>>().swap(chunk);
    }
    chunks_.clear();
    size_ = 0;
    return all;
  }

 private:
  std::vector<std::vector<Entry, PageAllocator<Entry>>> chunks_;
  size_t size_ = 0;
};

}  // namespace lumora::common
