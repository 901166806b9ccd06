// Mirrored vertex selection, vertical mapping wrap and tone polynomial.
#include "mesh/toolbox/mirror_select.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "mesh/object3d.h"

namespace {

// Mirror partners are looked up in a grid of cells of the tolerance's
// size: every vertex within the tolerance of a point lies in the 27 cells
// around it, whatever order the vertices are in.
using Cell = std::array<int64_t, 3>;

bool cell_of(const CVector& p, float t, Cell& c) {
  const double q[3] = {std::floor(double(p.x) / t), std::floor(double(p.y) / t), std::floor(double(p.z) / t)};
  for (int k = 0; k < 3; k++) {
    if (!(std::fabs(q[k]) < 4.0e18)) return false;
    c[size_t(k)] = int64_t(q[k]);
  }
  return true;
}

void mirror_selection(CObject3D* o, bool xPlane) {
  if (!o || o->nVertices <= 0) return;
  o->ReorderY();
  const float t = SMALLF3 * 0.25f * o->CalculateRadius();
  const int n = o->nVertices;
  for (int i = 0; i < n; i++) o->Vertices[i].tag = 0;
  if (t > 0.0f && std::isfinite(t)) {
    struct Entry {
      Cell c;
      int v;
    };
    std::vector<Entry> grid;
    grid.reserve(size_t(n));
    for (int k = 0; k < n; k++) {
      Cell c;
      if (!o->Vertices[k].Fixed && cell_of(o->Vertices[k].Stok, t, c)) grid.push_back({c, k});
    }
    auto less = [](const Entry& a, const Entry& b) { return a.c < b.c || (a.c == b.c && a.v < b.v); };
    std::sort(grid.begin(), grid.end(), less);
    for (int j = 0; j < n; j++) {
      const CVertex& V = o->Vertices[j];
      if (!V.Fixed) continue;
      CVector M = V.Stok;
      if (xPlane) M.x = -M.x;
      else M.z = -M.z;
      Cell c;
      if (!cell_of(M, t, c)) continue;
      for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
          for (int dz = -1; dz <= 1; dz++) {
            const Cell key{c[0] + dx, c[1] + dy, c[2] + dz};
            auto it = std::lower_bound(grid.begin(), grid.end(), Entry{key, -1}, less);
            for (; it != grid.end() && it->c == key; ++it) {
              CVertex& K = o->Vertices[it->v];
              if (!K.tag && (K.Stok - M).Norme() < t) K.tag = 1;
            }
          }
    }
  }
  for (int i = 0; i < n; i++) o->Vertices[i].Fixed = o->Vertices[i].tag;
}

}  // namespace

void SymetricX(CObject3D* o) { mirror_selection(o, true); }
void SymetricZ(CObject3D* o) { mirror_selection(o, false); }

void ScaleObjectMappingY(CObject3D* o, int texture, float lo, float hi) {
  if (!o || !(hi > lo) || hi == 0.0f) return;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.nT != texture) continue;
    for (int c : {F.n0, F.n1, F.n2})
      if (c >= 0 && c < o->nVertices) o->Vertices[c].tag = 1;
  }
  const float scale = 1.0f / (hi - lo);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& V = o->Vertices[i];
    if (V.tag == 1) V.Map.y = (std::max(std::fmod(V.Map.y * hi, hi), lo) - lo) * scale;
  }
  o->Modified = 1;
}

int poly(float a3, float a2, float a1, float a0, int value) {
  const float t = float(value) * 0.003921569f;
  float f = a3 * t * t * t + a2 * t * t + a1 * t + a0 + t * t * t * t;
  f = std::fmax(f, 0.0f);
  if (f > 1.0f) return 255;
  return trunc_to_int32(f * 255.0f);
}
