#pragma once
// An integer field whose zero bytes read as its default. The engine's
// large tables live in zeroed storage (the static scene and render API,
// calloc'd scenes): a table whose records hold only such fields needs no
// writes when its owner is made, so its pages are not touched until used.
// The value is kept as its bits XOR the default's, so it reads and assigns
// like the plain integer.
#include <atomic>
#include <type_traits>

namespace qor {

template <class T, T Default>
struct ZeroDefault {
  static_assert(std::is_integral_v<T>, "integers only: the XOR keeps every value");
  T bits;  // value ^ Default; no initialiser, so the record stays trivial

  constexpr operator T() const { return static_cast<T>(bits ^ Default); }
  constexpr ZeroDefault& operator=(T v) {
    bits = static_cast<T>(v ^ Default);
    return *this;
  }
};

// The atomic form: loads and stores go through std::atomic_ref on the bits,
// so the record stays trivial and zeroed storage needs no constructor write.
template <class T, T Default>
struct AtomicZeroDefault {
  static_assert(std::is_integral_v<T>, "integers only: the XOR keeps every value");
  alignas(std::atomic_ref<T>::required_alignment) T bits;  // value ^ Default

  T load(std::memory_order order = std::memory_order_seq_cst) const {
    return static_cast<T>(std::atomic_ref<T>(const_cast<T&>(bits)).load(order) ^ Default);
  }
  void store(T v, std::memory_order order = std::memory_order_seq_cst) {
    std::atomic_ref<T>(bits).store(static_cast<T>(v ^ Default), order);
  }
};

}  // namespace qor
