// Height smoothing, border merging and the vertical probe.
#include "mesh/toolbox/heights.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/degenerate.h"
#include "mesh/toolbox/depth_raster.h"

namespace {

constexpr float kBoxStart = 10000000.0f;

// The chosen faces' vertices tagged, their box measured and the faces
// drawn into `grid` (side n). False when the patch has no extent along x
// or z (or is empty): the grid coordinates would be 0 / 0.
struct HeightPatch {
  CVector mini{kBoxStart, kBoxStart, kBoxStart};
  CVector maxi{-kBoxStart, -kBoxStart, -kBoxStart};
  int n = 0;
  float column(float x) const { return (x - mini.x) * float(n - 1) / (maxi.x - mini.x); }
  float row(float z) const { return (z - mini.z) * float(n - 1) / (maxi.z - mini.z); }
  // The cell of a vertex, truncated, kept inside the grid.
  size_t cell(const CVector& p) const {
    const int i = std::clamp(trunc_to_int32(column(p.x)), 0, n - 1);
    const int j = std::clamp(trunc_to_int32(row(p.z)), 0, n - 1);
    return size_t(j) * size_t(n) + size_t(i);
  }
};

bool ChosenAll(const CObject3D* o) {
  int marked = 0;
  for (int f = 0; f < o->nFaces; f++) marked += o->Faces[f].tag2 != 0;
  return marked == 0 || marked == o->nFaces;
}

bool DrawPatch(CObject3D* o, float cull, int n, std::vector<float>& grid, HeightPatch& patch) {
  patch.n = n;
  const bool all = ChosenAll(o);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (all || F.tag2) F.v0->tag = F.v1->tag = F.v2->tag = 1;
  }
  for (int v = 0; v < o->nVertices; v++) {
    if (!o->Vertices[v].tag) continue;
    const CVector& p = o->Vertices[v].Stok;
    patch.mini = {std::min(patch.mini.x, p.x), std::min(patch.mini.y, p.y), std::min(patch.mini.z, p.z)};
    patch.maxi = {std::max(patch.maxi.x, p.x), std::max(patch.maxi.y, p.y), std::max(patch.maxi.z, p.z)};
  }
  const float dx = patch.maxi.x - patch.mini.x, dz = patch.maxi.z - patch.mini.z;
  if (!(dx > 0 && dz > 0 && std::isfinite(dx) && std::isfinite(dz))) return false;
  grid.assign(size_t(n) * size_t(n), patch.maxi.y);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (!all && !F.tag2) continue;
    CVector c[3];
    const CVertex* V[3] = {F.v0, F.v1, F.v2};
    for (int k = 0; k < 3; k++) c[k] = {patch.column(V[k]->Stok.x), patch.row(V[k]->Stok.z), V[k]->Stok.y};
    TriZ(c[0], c[1], c[2], grid.data(), n, TRIZ_NEAREST, cull);
  }
  return true;
}

bool Sound(const CObject3D* o) { return o && o->Vertices && o->Faces && o->nVertices > 0 && o->nFaces > 0; }

}  // namespace

void MergeBordersFromObject(CObject3D* o, float cull) {
  if (!o) return;
  o->Modified = 1;
  if (!Sound(o)) return;
  constexpr int N = 512, R = 24, Outer = 4;
  std::vector<float> grid;
  HeightPatch patch;
  if (!DrawPatch(o, cull, N, grid, patch)) return;
  std::vector<float> smooth(grid.size());
  SmoothGridWrapped(grid.data(), smooth.data(), N, N, R);
  const auto in_ring = [](int i, int width) { return i < width || i > N - 1 - width; };
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& V = o->Vertices[v];
    if (!V.tag) continue;
    const int ix = trunc_to_int32(patch.column(V.Stok.x)), iz = trunc_to_int32(patch.row(V.Stok.z));
    const float s = smooth[patch.cell(V.Stok)];
    if (in_ring(ix, Outer) || in_ring(iz, Outer)) V.Stok.y = (2 * s + V.Stok.y) * 0.33333334f;
    if (in_ring(ix, R) || in_ring(iz, R)) V.Stok.y = (2 * s + V.Stok.y) * 0.33333334f;
  }
  o->Modified = 1;
}

void SmoothVertical(CObject3D* o, float cull) {
  if (!o) return;
  o->Modified = 1;
  if (!Sound(o)) return;
  constexpr int N = 256, R = 16;
  std::vector<float> grid;
  HeightPatch patch;
  if (!DrawPatch(o, cull, N, grid, patch)) return;
  std::vector<float> smooth(grid.size());
  SmoothGridClipped(grid.data(), smooth.data(), N, N, R);
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& V = o->Vertices[v];
    if (V.tag) V.Stok.y = (2 * smooth[patch.cell(V.Stok)] + V.Stok.y) / 3;
  }
  o->Modified = 1;
}

float GetUpperObject(CObject3D* o, float x, float z, int skip) {
  float best = 1000000.0f;
  if (!o || !o->Faces) return best;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.adjCenter = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * (1.0f / 3.0f);
    float reach = 0;
    for (const CVertex* v : {F.v0, F.v1, F.v2}) {
      const float ex = v->Stok.x - F.adjCenter.x, ez = v->Stok.z - F.adjCenter.z;
      reach = std::max(reach, ex * ex + ez * ez);
    }
    F.coef = reach;
  }
  const CVector A{x, -2 * o->Radius, z}, B{x, 2 * o->Radius, z};
  for (int f = 0; f < o->nFaces; f++) {
    if (f == skip) continue;
    const CFace& F = o->Faces[f];
    const float ex = x - F.adjCenter.x, ez = z - F.adjCenter.z;
    if (ex * ex + ez * ez < F.coef && IntersectFaceApprox(o, A, B, &F)) best = std::min(best, upperY);
  }
  return best;
}
