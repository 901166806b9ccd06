#pragma once
// Mesh arrays allocated with new[] (and released with delete[] by their
// owners). Large arrays ask the kernel for huge pages, so that filling a
// fresh million-vertex array costs a few dozen page faults, not tens of
// thousands.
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

template <class T>
T* NewMeshArray(size_t n) {
  T* p = new T[n];
  AdviseHugePages(p, n * sizeof(T));
  return p;
}
