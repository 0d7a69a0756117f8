// A cap on the heap, as an address-space limit sets one: while a HeapBudget lives, an allocation
// through operator new that would take the bytes held since it began past its budget fails with
// std::bad_alloc. Replaces the global operator new and delete, so it is included by one source of
// a test binary alone; every allocation of that binary is counted, on every thread.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace lumora::testing {

// Counts the bytes held through the global operator new and refuses those that would pass a set
// ceiling. The replaced forms of new get their blocks from take and those of delete hand them back
// to give, and the two keep heap_in_use current whether or not a budget is set. A HeapBudget only
// sets and clears heap_limit, which take consults before it allocates.
inline std::atomic<std::int64_t> heap_in_use{0};
inline constexpr std::int64_t kNoHeapLimit = -1;
inline std::atomic<std::int64_t> heap_limit{kNoHeapLimit};

class HeapBudget {
 public:
  // The budget becomes an absolute ceiling: with 5000 bytes held, a budget of 1000 sets the limit
  // to 6000. Freeing blocks, older ones included, makes room again.
  explicit HeapBudget(std::int64_t bytes) { heap_limit = heap_in_use + bytes; }
  // Clears the limit rather than restoring an earlier one, so budgets must not overlap.
  ~HeapBudget() { heap_limit = kNoHeapLimit; }
  HeapBudget(const HeapBudget&) = delete;
  HeapBudget& operator=(const HeapBudget&) = delete;
};

namespace heap_budget {

inline void* take(std::size_t size, std::size_t alignment) {
  // Read once, so that both tests below see the same value even if a budget ends on another thread
  // meanwhile.
  const std::int64_t limit = heap_limit;
  if (limit != kNoHeapLimit && heap_in_use + static_cast<std::int64_t>(size) > limit)
    return nullptr;
  // malloc(0) may return null, which the callers would take for a failure.
  if (size == 0) size = 1;
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at
  // alignment 64 become 128. An alignment of 0 leads to malloc.
  void* block = alignment > alignof(std::max_align_t)
                    ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                    : std::malloc(size);
  // Counts the block's usable size, which may exceed the request, because give can ask for the
  // same figure and subtract exactly what was added.
  if (block) heap_in_use += static_cast<std::int64_t>(::malloc_usable_size(block));
  return block;
}

inline void give(void* block) noexcept {
  if (!block) return;
  // Measured before the free, since the block may not be queried afterwards.
  heap_in_use -= static_cast<std::int64_t>(::malloc_usable_size(block));
  std::free(block);
}

}  // namespace heap_budget
}  // namespace lumora::testing

// NOLINTBEGIN(misc-new-delete-overloads): every form, so that no block crosses allocators.
void* operator new(std::size_t size) {
  if (void* block = lumora::testing::heap_budget::take(size, 0)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = lumora::testing::heap_budget::take(size, 0)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* block = lumora::testing::heap_budget::take(size, static_cast<std::size_t>(alignment)))
    return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
// The nothrow forms pass take's null on to the caller instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return lumora::testing::heap_budget::take(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return lumora::testing::heap_budget::take(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return lumora::testing::heap_budget::take(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return lumora::testing::heap_budget::take(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete[](void* block) noexcept {
  lumora::testing::heap_budget::give(block);
}
// The size passed in is not needed, as give asks the allocator.
void operator delete(void* block, std::size_t) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  lumora::testing::heap_budget::give(block);
}
// free accepts blocks of aligned_alloc too, so the alignment can be ignored.
void operator delete(void* block, std::align_val_t) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  lumora::testing::heap_budget::give(block);
}
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* block, const std::nothrow_t&) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  lumora::testing::heap_budget::give(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  lumora::testing::heap_budget::give(block);
}
// NOLINTEND(misc-new-delete-overloads)
