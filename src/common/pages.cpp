// Pages from the system and the heap's free pages back to it.
#include "common/pages.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <new>

namespace lumora::common {

void release_free_memory() {
  malloc_trim(0);
}

void* map_pages(size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return pages;
}

void unmap_pages(void* pages, size_t bytes) {
  munmap(pages, bytes);
}

}  // namespace lumora::common
