#include "foundation/bytereader.h"

#include <cstdio>

namespace qor {

bool read_whole_file(const char* path, std::vector<uint8_t>& out, size_t cap) {
  out.clear();
  if (!path) return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  bool ok = fseek(f, 0, SEEK_END) == 0;
  long n = ok ? ftell(f) : -1;
  ok = ok && n >= 0 && static_cast<unsigned long>(n) <= cap && fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(static_cast<size_t>(n));
    ok = n == 0 || fread(out.data(), 1, out.size(), f) == out.size();
  }
  fclose(f);
  if (!ok) out.clear();
  return ok;
}

}  // namespace qor
