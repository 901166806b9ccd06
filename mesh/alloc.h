#pragma once
// Mesh arrays allocated with new[] (and released with delete[] by their
// owners). Large arrays ask the kernel for huge pages.
#include <cstddef>
#include <cstdint>

#include "foundation/hugepages.h"

template <class T>
T* NewMeshArray(size_t n) {
  T* p = new T[n];
  AdviseHugePages(p, n * sizeof(T));
  return p;
}
