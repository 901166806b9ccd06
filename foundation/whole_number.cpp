#include "foundation/whole_number.h"

namespace qor {

bool whole_number(const char* text, uint64_t lo, uint64_t hi, uint64_t& out) {
  if (!text || !*text) return false;
  uint64_t n = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    const uint64_t digit = uint64_t(*c - '0');
    if (n > (UINT64_MAX - digit) / 10) return false;
    n = n * 10 + digit;
  }
  if (n < lo || n > hi) return false;
  out = n;
  return true;
}

}  // namespace qor
