// Memory straight from the system in whole pages, for the large lists an import reads: a block
// freed here leaves the resident set at once, where the heap would keep a large block it got
// back (glibc raises its mmap threshold after a large free).
#pragma once

#include <cstddef>

namespace lumora::common {

// Any thread. Hands the heap's free pages back to the system (malloc_trim).
void release_free_memory();

// Any thread. Pages straight from the system, and back to it (mmap, munmap); map_pages throws
// std::bad_alloc when there are none, as an allocator must.
void* map_pages(size_t bytes);
void unmap_pages(void* pages, size_t bytes);

// An allocator of whole pages.
template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(size_t n) { return static_cast<T*>(map_pages(n * sizeof(T))); }
  void deallocate(T* pages, size_t n) noexcept { unmap_pages(pages, n * sizeof(T)); }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace lumora::common
