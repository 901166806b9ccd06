#include "mesh/toolbox/border_merge.h"

#include <algorithm>
#include <cmath>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

// Candidates for a border vertex's partner lie below this squared distance.
constexpr float kPartnerReach2 = 10000.0f;
constexpr int kVertexWindow = 4;
constexpr int kFaceWindow = 2;

const CVector& pos(const CObject3D* o, int v) { return o->Vertices[v].Stok; }

int corner(const CFace& f, int c) { return c == 0 ? f.n0 : c == 1 ? f.n1 : f.n2; }

// The grid step: the mean over all edges of the smallest coordinate
// difference of the edge's ends.
float grid_step(const CObject3D* o) {
  double sum = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    for (int e = 0; e < 3; e++) {
      const CVector d = pos(o, corner(f, e)) - pos(o, corner(f, (e + 1) % 3));
      sum += std::min({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    }
  }
  return float(sum / (3.0 * o->nFaces));
}

// A step that cannot snap (0, negative, not finite) leaves positions as
// they are.
bool snaps(float q) { return q > 0 && std::isfinite(q) && std::isfinite(1.0f / q); }

// How many of the nine edge pairs of faces l and m run the same way at the
// same place.
int same_edges(const CObject3D* o, const CFace& l, const CFace& m) {
  int a = 0;
  for (int e = 0; e < 3; e++)
    for (int g = 0; g < 3; g++)
      if (fv(o, corner(l, e), corner(m, g)) && fv(o, corner(l, (e + 1) % 3), corner(m, (g + 1) % 3))) a++;
  return a;
}

int link(const CFace& f, int e) { return e == 0 ? f.nf01 : e == 1 ? f.nf12 : f.nf20; }

// m is a neighbour of one of l's neighbours (links as they stand; links
// naming no face are skipped).
bool second_neighbour(const CObject3D* o, const CFace& l, int m) {
  for (int e = 0; e < 3; e++) {
    const int n = link(l, e);
    if (n < 0 || n >= o->nFaces) continue;
    for (int g = 0; g < 3; g++)
      if (link(o->Faces[n], g) == m) return true;
  }
  return false;
}

void pull_borders(CObject3D* o, int w, float q) {
  const int n = o->nVertices;
  const long reach = long(kVertexWindow) * w;
  for (int k = 0; k < n; k++) {
    if (!o->Vertices[k].tag) continue;
    const int from = int(std::max(0L, long(k) - reach));
    const int to = int(std::min(long(n), long(k) + reach));
    float best = kPartnerReach2;
    int h = -1;
    for (int l = from; l < to; l++) {
      if (l == k) continue;
      const float d = (pos(o, l) - pos(o, k)).NormeCarree();
      if (d < best) best = d, h = l;
    }
    o->Vertices[k].mark = -1;
    // Without a partner the vertex stays where it is.
    if (h < 0) continue;
    CVector mid = (pos(o, k) + pos(o, h)) * 0.5f;
    if (snaps(q)) magnet(mid, q);
    o->Vertices[k].Stok = o->Vertices[h].Stok = mid;
  }
}

void mark_turned_pairs(CObject3D* o, int w2) {
  const int n = o->nFaces;
  const long reach = long(kFaceWindow) * w2;
  for (int l = 0; l < n; l++) {
    CFace& L = o->Faces[l];
    if (L.tag2 != 0) continue;
    const int from = int(std::max(0L, long(l) - reach));
    const int to = int(std::min(long(n), long(l) + reach));
    for (int m = from; m < to && L.tag2 == 0; m++) {
      if (m == l || o->Faces[m].tag2 != 0) continue;
      const int a = same_edges(o, L, o->Faces[m]);
      if (a == 3 || (a == 2 && second_neighbour(o, L, m))) L.tag2 = 1;
    }
  }
}

}  // namespace

bool fv(const CObject3D* o, int i, int j) {
  if (!o || i < 0 || j < 0 || i >= o->nVertices || j >= o->nVertices) return false;
  return (pos(o, i) - pos(o, j)).NormeCarree() < SMALLF;
}

bool normie(const CObject3D* o, int f) {
  if (!o || f < 0 || f >= o->nFaces) return false;
  const CFace& F = o->Faces[f];
  const CVector& a = pos(o, F.n0);
  return dot(cross(pos(o, F.n1) - a, pos(o, F.n2) - a), F.Norm) >= 0;
}

void magnet(CVector& p, float s) {
  const float inv = 1.0f / s;
  p.x = std::trunc(p.x * inv) * s;
  p.y = std::trunc(p.y * inv) * s;
  p.z = std::trunc(p.z * inv) * s;
}

void MergeClose(CObject3D* o) {
  if (!o || o->nFaces <= 0 || o->nVertices <= 0 || !MeshFacesSound(o)) return;
  const int w = std::max(o->ReorderY(), 0);
  const float q = grid_step(o);
  if (snaps(q))
    for (int i = 0; i < o->nVertices; i++) magnet(o->Vertices[i].Stok, q);
  o->SetF012Near();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = o->Vertices[i].Fixed = o->Vertices[i].mark = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    for (int e = 0; e < 3; e++)
      if (link(f, e) < 0) o->Vertices[corner(f, e)].tag = o->Vertices[corner(f, (e + 1) % 3)].tag = 1;
  }
  pull_borders(o, w, q);
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag2 = normie(o, i) ? 2 : 0;
  const int w2 = std::max(o->ReorderYFaces(), 0);
  mark_turned_pairs(o, w2);
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    if (f.tag2 == 2) f.tag2 = 1;
    if (fv(o, f.n0, f.n1) || fv(o, f.n1, f.n2) || fv(o, f.n2, f.n0)) f.tag2 = 1;
  }
  o->Modified = 1;
}
