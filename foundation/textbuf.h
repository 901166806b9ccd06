#pragma once
// Bounded text copies and formatting into fixed buffers. Every call leaves
// the destination NUL-terminated and reports whether the whole text fitted.
#include <cstddef>

namespace qor {

bool str_copy(char* dst, std::size_t cap, const char* src);
bool str_append(char* dst, std::size_t cap, const char* src);
bool str_format(char* dst, std::size_t cap, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

template <std::size_t N>
bool str_copy(char (&dst)[N], const char* src) {
  return str_copy(dst, N, src);
}

template <std::size_t N>
bool str_append(char (&dst)[N], const char* src) {
  return str_append(dst, N, src);
}

}  // namespace qor
