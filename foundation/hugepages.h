#pragma once
// Large fresh buffers (a decoded image, a million-vertex array) ask the
// kernel for huge pages, so that filling one costs a few dozen page faults,
// not tens of thousands. Only the given buffer is advised; the process's
// allocator is left as it is.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

inline void AdviseHugePages(void* p, size_t bytes) {
  const size_t huge = (size_t)2 << 20;
  if (bytes < 4 * huge) return;
  uintptr_t lo = ((uintptr_t)p + huge - 1) & ~(uintptr_t)(huge - 1);
  uintptr_t hi = ((uintptr_t)p + bytes) & ~(uintptr_t)(huge - 1);
  if (hi > lo) madvise((void*)lo, hi - lo, MADV_HUGEPAGE);
}
