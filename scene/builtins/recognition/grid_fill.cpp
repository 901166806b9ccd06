// Flood fill of a map kept as script text, one byte per cell, row after
// row: the region of cells holding the start cell's byte, 4- or
// 8-connected, is painted in place or becomes a mask of the map. The walk
// uses a queue, so a large map cannot exhaust the stack.
//
// A map text shorter than w x h bytes, a start cell outside the map or a
// text that may not be written answers -1 and leaves the text unchanged.
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/builtins/recognition/modelling_rows.h"
#include "script/runtime/builtin_kit.h"

using namespace builtins;

int32_t GridFill(char* grid, int32_t w, int32_t h, int32_t x, int32_t y, char c, bool mask, bool diagonal) {
  if (!grid || w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return FAILED;
  const size_t n = size_t(w) * size_t(h);
  std::vector<uint8_t> visited(n, 0);
  std::vector<char> out(n, ' ');
  std::vector<int32_t> queue;
  queue.reserve(64);
  const char o = grid[size_t(y) * size_t(w) + size_t(x)];
  static constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
  static constexpr int kDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
  const int neighbours = diagonal ? 8 : 4;
  const int32_t start = y * w + x;
  visited[size_t(start)] = 1;
  queue.push_back(start);
  for (size_t head = 0; head < queue.size(); head++) {
    const int32_t cell = queue[head];
    grid[cell] = c;
    out[size_t(cell)] = c;
    const int32_t cx = cell % w, cy = cell / w;
    for (int k = 0; k < neighbours; k++) {
      const int32_t nx = cx + kDx[k], ny = cy + kDy[k];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      const int32_t m = ny * w + nx;
      if (visited[size_t(m)] || grid[m] != o) continue;
      visited[size_t(m)] = 1;
      queue.push_back(m);
    }
  }
  if (mask) memcpy(grid, out.data(), n);
  int32_t size = 0;
  for (char b : out) size += b == c ? 1 : 0;
  return size;
}

namespace {

int32_t fill_row(Variable* v, bool mask, bool diagonal) {
  const qor::rt::TextOut t = qor::rt::text_out(v[0]);
  const int32_t w = v[3].value_int, h = v[4].value_int;
  if (!t.ok() || w <= 0 || h <= 0 || int64_t(w) * h > int64_t(INT32_MAX)) return FAILED;
  if (qor::rt::text_length(t.s, t.cap) < int64_t(w) * h) return FAILED;
  return GridFill(t.s, w, h, v[1].value_int, v[2].value_int, char(v[5].value_int & 0xff), mask, diagonal);
}

int32_t script_bfs1(Variable* v) { return fill_row(v, false, false); }
int32_t script_bfs2(Variable* v) { return fill_row(v, true, false); }
int32_t script_bfs1b(Variable* v) { return fill_row(v, false, true); }
int32_t script_bfs2b(Variable* v) { return fill_row(v, true, true); }

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"strFill", as_int<script_bfs1>},
    {"strMask", as_int<script_bfs2>},
    {"strFillDiag", as_int<script_bfs1b>},
    {"strMaskDiag", as_int<script_bfs2b>},
};

}  // namespace

void GridFillBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
