#pragma once
// Small glyph strips for the loader tests: runs of opaque columns.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/fonte.h"

struct StripRun {
  int x, width;
};

// A malloc'd RGBA strip (the loaders free it) of w x h with the runs opaque.
inline char* make_strip(int w, int h, const std::vector<StripRun>& runs, uint8_t alpha = 100) {
  auto* px = static_cast<uint8_t*>(calloc(size_t(w) * size_t(h) * 4, 1));
  for (const StripRun& r : runs)
    for (int y = 0; y < h; y++)
      for (int x = r.x; x < r.x + r.width; x++) {
        uint8_t* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
        p[0] = 200, p[1] = 100, p[2] = 50, p[3] = alpha;
      }
  return reinterpret_cast<char*>(px);
}

// n runs of `width` columns, one every `pitch` columns from column 1.
inline std::vector<StripRun> even_runs(int n, int width, int pitch) {
  std::vector<StripRun> runs;
  for (int i = 0; i < n; i++) runs.push_back({1 + i * pitch, width});
  return runs;
}

inline std::string list_of(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += char(0x21 + (i % 223));
  return s;
}
