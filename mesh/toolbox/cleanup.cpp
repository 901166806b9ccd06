#include "mesh/toolbox/cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/alloc.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/kept_faces.h"

namespace {

// The shortest of the faces' edges longer than `above`, or `start` when none is.
float shortest_edge(const CObject3D* o, float above, float start) {
  float best = start;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    const CVector& p0 = o->Vertices[face.n0].Stok;
    const CVector& p1 = o->Vertices[face.n1].Stok;
    const CVector& p2 = o->Vertices[face.n2].Stok;
    for (const CVector& e : {p1 - p0, p2 - p1, p0 - p2}) {
      const float l = e.Norme();
      if (l > above && l < best) best = l;
    }
  }
  return best;
}

float distance2(const CVector& a, const CVector& b) { return (a - b).NormeCarree(); }

// The window j - 2w .. j + 2w (exclusive end) clipped to n vertices.
void window_of(int j, int w, int n, int& lo, int& hi) {
  const long long span = 2LL * w;
  lo = int(std::max<long long>(0, j - span));
  hi = int(std::min<long long>(n, j + span));
}

// The cell of the 8 x 8 x 8 grid over [-R, R]^3 at scale k = 4 / R. A
// coordinate that is not a number falls before the grid (-1 on its axis).
int grid_cell(const CVector& p, float k) {
  const auto axis = [k](float c) {
    const int32_t a = trunc_to_int32(c * k + 4.0f);
    return a == INT32_MIN ? -1 : std::clamp(a, -1, 8);
  };
  return axis(p.x) + 8 * axis(p.y) + 64 * axis(p.z);
}

}  // namespace

void CleanVertices(CObject3D* o) {
  if (!MeshFacesSound(o)) return;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    o->Vertices[face.n0].mark = o->Vertices[face.n1].mark = o->Vertices[face.n2].mark = 1;
  }
  std::vector<int> renumber(size_t(o->nVertices));
  int kept = 0;
  for (int v = 0; v < o->nVertices; v++) {
    renumber[size_t(v)] = o->Vertices[v].mark ? kept++ : -1;
    o->Vertices[v].tag = renumber[size_t(v)];
  }
  CVertex* used = kept > 0 ? NewMeshArray<CVertex>(size_t(kept)) : nullptr;
  for (int v = 0; v < o->nVertices; v++)
    if (renumber[size_t(v)] >= 0) used[renumber[size_t(v)]] = o->Vertices[v];
  // Each morph key holds one record per vertex: it keeps the used ones.
  for (int k = 0; k < std::clamp(o->nKeys, 0, MESH_MAX_KEYS); k++) {
    if (!o->Keys[k]) continue;
    for (int v = 0; v < o->nVertices; v++)
      if (renumber[size_t(v)] >= 0) o->Keys[k][renumber[size_t(v)]] = o->Keys[k][v];
  }
  delete[] o->Vertices;
  o->Vertices = used;
  o->nVertices = kept;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    face.Init(renumber[size_t(face.n0)], renumber[size_t(face.n1)], renumber[size_t(face.n2)]);
  }
  o->SetFaces();
  o->Modified = 1;
}

void SelectVerticesFromRadiusCLoseAndCompletion(CObject3D* o, float r) {
  if (!o || o->nVertices <= 0 || !o->Vertices) return;
  const int w = o->ReorderY();
  o->Modified = 1;
  const int n = o->nVertices;
  CVertex* V = o->Vertices;
  float R2 = 0;
  for (int v = 0; v < n; v++) R2 = std::max(R2, V[v].Stok.NormeCarree());
  const float R = std::sqrt(R2);
  // All vertices at the origin (R 0) share the middle cell: k taken as 0.
  const float k = R > 0 && std::isfinite(R) ? 4.0f / R : 0.0f;
  // The candidates of a vertex are the other vertices of its cell, in index
  // order: one bucket per cell, filled once.
  std::vector<std::pair<int, int>> byCell(static_cast<size_t>(n));
  for (int v = 0; v < n; v++) {
    V[v].tag = grid_cell(V[v].Stok, k);
    byCell[size_t(v)] = {V[v].tag, v};
  }
  std::sort(byCell.begin(), byCell.end());
  const float r2 = r * r;
  for (int i = 0; i < n; i++) {
    CVertex& vi = V[i];
    vi.Fixed = 0;
    vi.mark = 0;
    int lo, hi;
    window_of(i, w, n, lo, hi);
    auto it = std::lower_bound(byCell.begin(), byCell.end(), std::make_pair(vi.tag, lo));
    for (; it != byCell.end() && it->first == vi.tag && it->second < hi; ++it) {
      const int m = it->second;
      if (m == i) continue;
      if (distance2(vi.Stok, V[m].Stok) < r2 && dot(vi.Norm, V[m].Norm) < -0.9f) {
        vi.Fixed = 1;
        break;
      }
    }
  }
}

bool CleanNaNCoo(CObject3D* o) {
  if (!o) return false;
  bool found = false;
  for (CVector* p : {&o->Coo, &o->Rot})
    for (float* c : {&p->x, &p->y, &p->z})
      if (IsNan(*c)) *c = 0, found = true;
  if (found) CleanNaN(o);
  return found;
}

void FitCloseVertices(CObject3D* o) {
  if (!MeshFacesSound(o) || o->nVertices <= 0) return;
  const int B = o->ReorderY();
  const float snap = (o->nFaces > 0 ? shortest_edge(o, SMALLF3, 10000.0f) : 10000.0f) * 0.94f;
  const float snap2 = snap * snap;
  const int n = o->nVertices;
  CVertex* V = o->Vertices;
  for (int j = 0; j < n; j++) {
    int lo, hi;
    window_of(j, B, n, lo, hi);
    for (int k = lo; k < hi; k++)
      if (k != j && distance2(V[j].Stok, V[k].Stok) < snap2) V[k].Stok = V[j].Stok;
  }
  o->Modified = 1;
}

void DeleteVerticesSelected(CObject3D* o) {
  if (!MeshFacesSound(o)) return;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    const bool marked = o->Vertices[face.n0].Fixed || o->Vertices[face.n1].Fixed || o->Vertices[face.n2].Fixed;
    face.tag = marked ? 0 : 1;
  }
  KeepTaggedFaces(o, 1);
}

CObject3D* NegativeMesh(CObject3D* o) {
  if (!MeshFacesSound(o)) return nullptr;
  CObject3D* c = o->Inverse2();
  const float R = c->CalculateRadius();
  float m = R;
  for (int v = 0; v < c->nVertices; v++) {
    CVertex& x = c->Vertices[v];
    x.Mass = x.Stok.Norme();
    m = std::min(m, x.Mass);
  }
  // Every vertex at one distance leaves no range to invert: the copy stays
  // where it is.
  if (!(R - m > 0)) return c;
  for (int v = 0; v < c->nVertices; v++) {
    CVertex& x = c->Vertices[v];
    if (!(x.Mass > 0)) continue;  // at the origin: no direction to move along
    const float h = m + (R - x.Mass) / (R - m);
    x.Stok = x.Stok * (h / x.Mass);
  }
  return c;
}

float minDistanceVerticesFaces(CObject3D* o) {
  if (!MeshFacesSound(o)) return 100000.0f;
  return shortest_edge(o, SMALLF, 100000.0f);
}
