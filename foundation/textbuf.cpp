#include "foundation/textbuf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qor {

bool str_copy(char* dst, std::size_t cap, const char* src) {
  if (!dst || cap == 0) return false;
  if (!src) src = "";
  std::size_t n = strnlen(src, cap);
  bool fits = n < cap;
  if (!fits) n = cap - 1;
  memcpy(dst, src, n);
  dst[n] = '\0';
  return fits;
}

bool str_append(char* dst, std::size_t cap, const char* src) {
  if (!dst || cap == 0) return false;
  std::size_t used = strnlen(dst, cap);
  if (used == cap) {  // unterminated destination: terminate it, nothing fits
    dst[cap - 1] = '\0';
    return false;
  }
  return str_copy(dst + used, cap - used, src);
}

bool str_format(char* dst, std::size_t cap, const char* fmt, ...) {
  if (!dst || cap == 0) return false;
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(dst, cap, fmt, args);
  va_end(args);
  if (n < 0) {
    dst[0] = '\0';
    return false;
  }
  return static_cast<std::size_t>(n) < cap;
}

}  // namespace qor
