// The painted layout: every flat chart of a mesh gets a tile of a square
// grid of one texture, so the whole object can be painted in one image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/editing/texture_layout.h"
#include "mesh/object3d.h"

void setTEX(uint8_t* grid, int x, int y, int k, int, int r) {
  if (!grid || (k != 1 && k != 2 && k != 4) || r < 1) return;
  for (int j = 0; j < k; j++)
    for (int i = 0; i < k; i++) {
      const int cx = x + i, cy = y + j;
      if (cx >= 0 && cx < r && cy >= 0 && cy < r) grid[(size_t)cy * r + cx] = 1;
    }
}

int seekTEX(const uint8_t* grid, int cx, int cy, int r) {
  if (!grid || r < 1) return -1;
  if (cx < 1) cx = 1;
  if (cy < 1) cy = 1;
  for (int y = 0; y < r; y += cy)
    for (int x = 0; x < r; x += cx)
      if (grid[(size_t)y * r + x] == 0) return (y << 16) | x;
  return -1;
}

namespace {

// Packed positions hold 16 bits per axis.
constexpr int PAINT_GRID_MAX_SIDE = 32768;
constexpr int PREVIEW_SIDE = 2048;

struct Grid {
  int r = 0;
  std::vector<uint8_t> cells;
  explicit Grid(int side) : r(side), cells((size_t)side * side, 0) {}
  bool free_block(int x, int y, int k) const {
    if (x + k > r || y + k > r) return false;
    for (int j = 0; j < k; j++)
      for (int i = 0; i < k; i++)
        if (cells[(size_t)(y + j) * r + x + i]) return false;
    return true;
  }
  // The first lattice position (steps k) whose whole block is free and
  // inside the grid: the seekTEX order, with the block checked whole.
  int seek(int k) const {
    for (int y = 0; y < r; y += k)
      for (int x = 0; x < r; x += k)
        if (free_block(x, y, k)) return (y << 16) | x;
    return -1;
  }
  // The grid one step larger, the used cells kept where they are.
  bool grow(int k) {
    const int side = r + k;
    if (side > PAINT_GRID_MAX_SIDE) return false;
    std::vector<uint8_t> bigger((size_t)side * side, 0);
    for (int y = 0; y < r; y++) memcpy(&bigger[(size_t)y * side], &cells[(size_t)y * r], (size_t)r);
    cells.swap(bigger);
    r = side;
    return true;
  }
};

struct Tile {
  int x = -1, y = -1, k = 1;
};

int IntegerSqrt(int n) {
  int s = (int)std::sqrt((double)n);
  while ((long long)(s + 1) * (s + 1) <= n) s++;
  while (s > 0 && (long long)s * s > n) s--;
  return s;
}

// Places every chart's tile; a tile that finds no free block grows the
// grid and tries again. Tiles are placed before any mapping is written,
// so the final side scales every chart alike. Charts that still find no
// place keep x = -1 (and their mapping).
int PlaceTiles(std::vector<Tile>& tiles, int side) {
  Grid grid(side);
  for (Tile& t : tiles) {
    int at = grid.seek(t.k);
    while (at < 0 && grid.grow(t.k)) at = grid.seek(t.k);
    if (at < 0) continue;
    t.x = at & 0xFFFF;
    t.y = at >> 16;
    setTEX(grid.cells.data(), t.x, t.y, t.k, 0, grid.r);
  }
  return grid.r;
}

// The charts' vertices by group: marks of the vertices of the faces of
// group g, as lists (a vertex may sit in several groups).
std::vector<std::vector<int>> GroupVertices(CObject3D* o, int G) {
  std::vector<std::vector<int>> out((size_t)G + 1);
  std::vector<int> last((size_t)o->nVertices, -1);
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag < 1 || f.tag > G) continue;
    for (int c : {f.n0, f.n1, f.n2})
      if (last[(size_t)c] != f.tag) {
        last[(size_t)c] = f.tag;
        out[(size_t)f.tag].push_back(c);
      }
  }
  return out;
}

float MapCoordinate(int cell, float t, float k, float m, int size) {
  const float e = k * t;
  if (size > 0) return (float)cell * t + 1.0f / (float)size + m * (e - 2.0f / (float)size);
  return (float)cell * t + m * e;
}

void PaintCleanUp(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0, o->Faces[i].tag2 = 0;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].mark = 0;
  o->Modified = 1;
}

// The common layout. Avg: one cell per chart and the preview filled.
uint8_t* Paint(CObject3D* o, int width, int height, bool avg) {
  uint8_t* preview = nullptr;
  if (avg) {
    preview = (uint8_t*)malloc((size_t)PREVIEW_SIDE * PREVIEW_SIDE * 4);
    if (preview) memset(preview, 255, (size_t)PREVIEW_SIDE * PREVIEW_SIDE * 4);
  }
  if (!MeshFacesSound(o)) return preview;
  o->SetFaces();
  CVector* records = avg ? o->CalculateLightmapCoordinatesAvg(1) : o->CalculateLightmapCoordinates(1);
  int G = 0;
  for (int i = 0; i < o->nFaces; i++) G = std::max(G, o->Faces[i].tag);
  if (G >= 1 && records) {
    std::vector<Tile> tiles((size_t)G);
    int side = 0;
    if (avg) {
      side = IntegerSqrt(G) + 1;
    } else {
      std::vector<float> size((size_t)G);
      float mean = 0;
      for (int g = 1; g <= G; g++) {
        const CVector* R = records + (size_t)g * 6;
        size[(size_t)g - 1] = ((R[1] - R[0]).Norme() + (R[2] - R[0]).Norme()) * 0.5f;
        mean += size[(size_t)g - 1];
      }
      mean /= (float)G;
      long long cells = 0;
      for (int g = 0; g < G; g++) {
        tiles[(size_t)g].k = size[(size_t)g] > 2 * mean ? 4 : size[(size_t)g] > mean ? 2 : 1;
        cells += (long long)tiles[(size_t)g].k * tiles[(size_t)g].k;
      }
      const int s = IntegerSqrt((int)std::min<long long>(cells, 1 << 30));
      side = s % 2 == 0 ? s + 2 : s + 1;
    }
    side = std::min(side, PAINT_GRID_MAX_SIDE);
    const int r = PlaceTiles(tiles, side);
    const float t = 1.0f / (float)r;
    const std::vector<std::vector<int>> members = GroupVertices(o, G);
    std::minstd_rand colours(1);
    for (int g = 1; g <= G; g++) {
      const Tile& tile = tiles[(size_t)g - 1];
      if (tile.x < 0) continue;
      float umin = 10000000, vmin = 10000000, umax = -10000000, vmax = -10000000;
      for (int v : members[(size_t)g]) {
        CVertex& V = o->Vertices[v];
        V.Map = {MapCoordinate(tile.x, t, (float)tile.k, V.Map2.x, width),
                 MapCoordinate(tile.y, t, (float)tile.k, V.Map2.y, height)};
        umin = std::min(umin, V.Map.x), umax = std::max(umax, V.Map.x);
        vmin = std::min(vmin, V.Map.y), vmax = std::max(vmax, V.Map.y);
      }
      if (!avg) continue;
      auto unit = [](float x) { return x < 0 ? 0.0f : x > 1 ? 1.0f : x; };
      const int x0 = (int)(unit(umin) * PREVIEW_SIDE), x1 = (int)(unit(umax) * PREVIEW_SIDE);
      const int y0 = (int)(unit(vmin) * PREVIEW_SIDE), y1 = (int)(unit(vmax) * PREVIEW_SIDE);
      const uint8_t rgba[4] = {(uint8_t)((colours() % 8) * 32), (uint8_t)((colours() % 8) * 32),
                               (uint8_t)((colours() % 8) * 32), 255};
      if (!preview) continue;
      for (int y = y0; y < y1 && y < PREVIEW_SIDE; y++)
        for (int x = x0; x < x1 && x < PREVIEW_SIDE; x++) memcpy(preview + ((size_t)y * PREVIEW_SIDE + x) * 4, rgba, 4);
    }
  }
  delete[] records;
  PaintCleanUp(o);
  return preview;
}

}  // namespace

void CObject3D::PlanarMappingBoundPainting(int width, int height) { Paint(this, width, height, false); }

uint8_t* CObject3D::PlanarMappingBoundPaintingAvg(int width, int height) { return Paint(this, width, height, true); }
