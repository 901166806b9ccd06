#pragma once
// Checked access to the engine's numbered tables. Slot numbers come from
// scene files and scripts: an index out of range or past the table gives the
// caller's failure value, never a wild read or write.
#include <cstddef>

namespace qor {

template <class I>
constexpr bool in_range(I i, long long n) {
  return static_cast<long long>(i) >= 0 && static_cast<long long>(i) < n;
}

template <class T, std::size_t N, class I>
constexpr T* slot(T (&table)[N], I i) {
  return in_range(i, static_cast<long long>(N)) ? &table[i] : nullptr;
}

template <class T, class I>
constexpr T* slot(T* table, long long count, I i) {
  return (table && in_range(i, count)) ? &table[i] : nullptr;
}

template <class T, std::size_t N, class I>
constexpr T slot_value(const T (&table)[N], I i, T fallback) {
  return in_range(i, static_cast<long long>(N)) ? table[i] : fallback;
}

}  // namespace qor
