#include "mesh/toolbox/face_sorts.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/maths.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_groups.h"

namespace {

constexpr float kWaveAmount = 0.2f;
constexpr float kWavePhase = 3.0f * PI;

// a ranks above b: NaN is below every number, so the order is total.
bool above(float a, float b) {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a > b;
}

bool sortable(const CObject3D* o) { return o && o->nFaces > 0 && MeshFacesSound(o); }

CVector centre(const CObject3D* o, const CFace& f) {
  return (o->Vertices[f.n0].Stok + o->Vertices[f.n1].Stok + o->Vertices[f.n2].Stok) * (1.0f / 3.0f);
}

// The face array rewritten in the order of the records.
void reorder(CObject3D* o, const std::vector<sort_value_hi>& r) {
  std::vector<CFace> old(o->Faces, o->Faces + o->nFaces);
  for (int p = 0; p < o->nFaces; p++) o->Faces[p] = old[size_t(r[size_t(p)].index)];
  o->Modified = 1;
}

void sort_and_reorder(CObject3D* o, std::vector<sort_value_hi>& r) {
  QuickSort(r.data(), 0, int(r.size()) - 1);
  reorder(o, r);
}

// tag = tag2 on every face; false when no face is selected.
bool selection_as_levels(CObject3D* o) {
  bool any = false;
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].tag = o->Faces[i].tag2;
    any |= o->Faces[i].tag2 != 0;
  }
  return any;
}

// The centres written and the mean centre of the selected faces; false
// when none is selected.
bool centres(CObject3D* o, CVector& S) {
  CVector sum{0, 0, 0};
  int n = 0;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.adjCenter = centre(o, f);
    if (f.tag2) sum += f.adjCenter, n++;
  }
  if (n == 0) return false;
  S = sum * (1.0f / float(n));
  return true;
}

// The wave of SortByDepthAlea along one axis: 0 when the object has no
// extent there.
float wave_part(float c, float lo, float hi) {
  const float extent = hi - lo;
  if (!(extent > 0) || !std::isfinite(extent)) return 0;
  return kWavePhase * (c - lo) / extent;
}

void depth_sort(CObject3D* o, bool wave) {
  if (!sortable(o)) return;
  CVector S;
  if (!centres(o, S)) return;
  float top = 0;
  for (int i = 0; i < o->nFaces; i++) top = std::max(top, (o->Faces[i].adjCenter - S).NormeCarree());
  CVector mini{0, 0, 0}, maxi{0, 0, 0};
  if (wave) Box(o, mini, maxi);
  std::vector<sort_value_hi> r(size_t(o->nFaces));
  for (int i = 0; i < o->nFaces; i++) {
    const CVector& c = o->Faces[i].adjCenter;
    float key = top - (c - S).NormeCarree();
    if (wave)
      key += kWaveAmount * top * std::sin(wave_part(c.z, mini.z, maxi.z) + wave_part(c.x, mini.x, maxi.x));
    r[size_t(i)] = {key, i};
  }
  sort_and_reorder(o, r);
}

}  // namespace

void QuickSort(sort_value_hi* e, int lo, int hi) {
  if (!e) return;
  while (lo < hi) {
    const float pivot = e[lo].value;
    int i = lo - 1, j = hi + 1;
    for (;;) {
      do j--;
      while (j > lo && above(pivot, e[j].value));
      do i++;
      while (i < hi && above(e[i].value, pivot));
      if (i >= j) break;
      std::swap(e[i], e[j]);
    }
    // The smaller side by recursion, the larger by the loop: the stack stays
    // shallow whatever the keys.
    if (j - lo < hi - j) {
      QuickSort(e, lo, j);
      lo = j + 1;
    } else {
      QuickSort(e, j + 1, hi);
      hi = j;
    }
  }
}

void SortByCloseClose(CObject3D* o) {
  if (!sortable(o)) return;
  o->SetF012Near();
  if (!selection_as_levels(o)) return;
  const int deepest = DepthLinearTag(o) - 1;
  std::vector<sort_value_hi> r(size_t(o->nFaces));
  for (int i = 0; i < o->nFaces; i++) r[size_t(i)] = {float(o->Faces[i].tag) / float(deepest + 2), i};
  sort_and_reorder(o, r);
}

void SortByDepth(CObject3D* o) { depth_sort(o, false); }
void SortByDepthAlea(CObject3D* o) { depth_sort(o, true); }

void DepthLinearMappingY(CObject3D* o) {
  if (!o || !o->Vertices || o->nVertices <= 0) return;
  int deepest = 1;
  if (o->nFaces > 0 && MeshFacesSound(o)) {
    o->SetF012Near();
    selection_as_levels(o);
    deepest = DepthLinearTag(o) - 1;
    // Each vertex takes the deepest level among its faces of level 0..deepest.
    std::vector<int> best(size_t(o->nVertices), -1);
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& f = o->Faces[i];
      if (f.tag < 0 || f.tag > deepest) continue;
      for (int v : {f.n0, f.n1, f.n2}) best[size_t(v)] = std::max(best[size_t(v)], f.tag);
    }
    for (int v = 0; v < o->nVertices; v++)
      if (best[size_t(v)] >= 0) o->Vertices[v].tag = best[size_t(v)];
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = 0;
  }
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map.y = float(o->Vertices[v].tag) / float(deepest + 1);
  o->Modified = 1;
}

void VerticesCloseToFaces(CObject3D* o, float k) {
  if (!sortable(o)) return;
  const int w = std::max(o->ReorderYFaces(), 0);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = o->Vertices[v].Fixed = 0;
  float sum = 0;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.tag2)
      for (int v : {f.n0, f.n1, f.n2}) o->Vertices[v].tag = 1;
    f.adjCenter = centre(o, f);
    for (int v : {f.n0, f.n1, f.n2}) sum += (f.adjCenter - o->Vertices[v].Stok).Norme();
  }
  const float mean = sum / float(3 * o->nFaces);
  const float T = mean * mean * k;
  const long reach = 2L * w;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.tag2) continue;
    const int from = int(std::max(0L, long(i) - reach));
    const int to = int(std::min(long(o->nFaces), long(i) + reach));
    for (int j = from; j < to; j++) {
      const CFace& g = o->Faces[j];
      if (!g.tag2 || !((f.adjCenter - g.adjCenter).NormeCarree() < T)) continue;
      for (int v : {f.n0, f.n1, f.n2}) o->Vertices[v].Fixed = 1;
      break;
    }
  }
}
