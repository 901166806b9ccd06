#pragma once
// Mesh arrays allocated with new[] (and released with delete[] by their
// owners). Large arrays ask the kernel for huge pages. Every element starts
// zeroed: faces and vertices carry many fields (render bits, texture and
// lightmap numbers) that only some makers set, and a buffer builder that
// reads one left unset would group and draw the faces differently from run
// to run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/hugepages.h"

template <class T>
T* NewMeshArray(size_t n) {
  T* p = new T[n];
  AdviseHugePages(p, n * sizeof(T));
  if constexpr (std::is_trivially_copyable_v<T>)
    memset(static_cast<void*>(p), 0, n * sizeof(T));  // padding too, so saved bytes repeat
  else
    std::fill_n(p, n, T{});
  return p;
}

// An array of n elements left as the allocator hands it over, for a
// caller that then writes every byte of every element (whole records
// copied with memcpy, or zeroed one by one before their fields are set):
// the array is written once instead of being zeroed first.
template <class T>
T* NewMeshArrayUnset(size_t n) {
  static_assert(std::is_trivially_copyable_v<T>);
  T* p = new T[n];
  AdviseHugePages(p, n * sizeof(T));
  return p;
}

// A copy of n elements of src, written once (no zeroing first: every byte,
// padding included, comes from src).
template <class T>
T* NewMeshArrayCopy(const T* src, size_t n) {
  static_assert(std::is_trivially_copyable_v<T>);
  T* p = new T[n];
  AdviseHugePages(p, n * sizeof(T));
  memcpy(static_cast<void*>(p), static_cast<const void*>(src), n * sizeof(T));
  return p;
}
