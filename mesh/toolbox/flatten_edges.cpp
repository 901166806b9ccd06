// Edge flattening: one procedure, its variations as a rule.
#include "mesh/toolbox/flatten_edges.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

struct FlattenAxis {
  int axis;        // 0 x, 1 y, 2 z
  bool sumNormals;  // false when y was taken by the tie rule
};

FlattenAxis ThinAxis(const CVector& E) {
  if (E.z < E.x && E.z < E.y) return {2, true};
  if (E.y < E.x && E.y < E.z) return {1, true};
  if (E.x < E.y && E.x < E.z) return {0, true};
  return {1, false};
}

float& Along(CVector& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }
float Along(const CVector& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// The two coordinates across the axis.
void Across(const CVector& p, int axis, float& u, float& v) {
  u = axis == 0 ? p.y : p.x;
  v = axis == 2 ? p.y : p.z;
}

bool RedCorners(const CObject3D* o, const CFace& f) {
  return o->Vertices[f.n0].Diffuse.r > 0.9f && o->Vertices[f.n1].Diffuse.r > 0.9f &&
         o->Vertices[f.n2].Diffuse.r > 0.9f;
}

// The border vertices in a square grid over the plane across the axis. A
// query visits rings of cells around its own, nearest first, and stops once
// a ring cannot hold anything nearer than the best found (or lies beyond
// the radius).
class BorderGrid {
 public:
  BorderGrid(const CObject3D* w, const std::vector<int>& border, int axis, float R) : w_(w), axis_(axis) {
    float u0 = INFINITY, v0 = INFINITY, u1 = -INFINITY, v1 = -INFINITY;
    for (int b : border) {
      float u, v;
      Across(w->Vertices[b].Stok, axis, u, v);
      u0 = std::min(u0, u), v0 = std::min(v0, v), u1 = std::max(u1, u), v1 = std::max(v1, v);
    }
    constexpr int kMaxSide = 1024;
    const float span = std::max(u1 - u0, v1 - v0);
    // A few border vertices per cell along an outline (the span over a
    // quarter of their count), and at most about four cells across the
    // radius, so that a vertex far from the border scans few empty cells.
    cell_ = std::max({R * 0.25f, 4.0f * span / float(border.size()), span / kMaxSide});
    if (!(cell_ > 0) || !std::isfinite(cell_)) cell_ = std::isfinite(R) && R > 0 ? R : 1.0f;
    u0_ = u0, v0_ = v0;
    nu_ = std::clamp(int((u1 - u0) / cell_) + 1, 1, kMaxSide + 1);
    nv_ = std::clamp(int((v1 - v0) / cell_) + 1, 1, kMaxSide + 1);
    start_.assign(size_t(nu_) * size_t(nv_) + 1, 0);
    for (int b : border) start_[size_t(Cell(b)) + 1]++;
    for (size_t c = 0; c + 1 < start_.size(); c++) start_[c + 1] += start_[c];
    items_.resize(border.size());
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int b : border) items_[size_t(fill[size_t(Cell(b))]++)] = b;
  }

  // The nearest border vertex with squared plane distance below R2 (the
  // lowest vertex index among equals), or -1; d2 its squared distance.
  int Nearest(const CVector& p, float R2, float& d2) const {
    float u, v;
    Across(p, axis_, u, v);
    const int cu = CellOf(u, u0_, nu_), cv = CellOf(v, v0_, nv_);
    int best = -1;
    float bestD = R2;
    const auto visit = [&](int i, int j) {
      if (i < 0 || j < 0 || i >= nu_ || j >= nv_) return;
      const size_t c = size_t(i) * size_t(nv_) + size_t(j);
      for (int k = start_[c]; k < start_[c + 1]; k++) {
        const int b = items_[size_t(k)];
        float bu, bv;
        Across(w_->Vertices[b].Stok, axis_, bu, bv);
        const float d = (bu - u) * (bu - u) + (bv - v) * (bv - v);
        if (d < bestD || (d == bestD && best >= 0 && b < best)) bestD = d, best = b;
      }
    };
    // A point outside the grid searches from its nearest point on the grid:
    // the ring bound then shrinks by the distance between the two.
    const float du = std::max({u0_ - u, u - (u0_ + float(nu_) * cell_), 0.0f});
    const float dv = std::max({v0_ - v, v - (v0_ + float(nv_) * cell_), 0.0f});
    const float outside = std::sqrt(du * du + dv * dv);
    const int rings = std::max(nu_, nv_);
    for (int r = 0; r <= rings; r++) {
      const float gap = std::max(float(r - 1) * cell_ - outside, 0.0f);
      if (r > 0 && gap * gap > bestD) break;
      if (r == 0) {
        visit(cu, cv);
        continue;
      }
      for (int i = cu - r; i <= cu + r; i++) visit(i, cv - r), visit(i, cv + r);
      for (int j = cv - r + 1; j <= cv + r - 1; j++) visit(cu - r, j), visit(cu + r, j);
    }
    d2 = bestD;
    return best;
  }

 private:
  int CellOf(float x, float x0, int n) const {
    const float c = std::floor((x - x0) / cell_);
    if (!(c > 0)) return 0;
    return c >= float(n - 1) ? n - 1 : int(c);
  }
  int Cell(int b) const {
    float u, v;
    Across(w_->Vertices[b].Stok, axis_, u, v);
    return CellOf(u, u0_, nu_) * nv_ + CellOf(v, v0_, nv_);
  }
  const CObject3D* w_;
  int axis_;
  float cell_ = 1, u0_ = 0, v0_ = 0;
  int nu_ = 1, nv_ = 1;
  std::vector<int> start_, items_;
};

bool Near(const CVector& p, const CVector& a, const CVector& b) {
  return (p - a).NormeCarree() < SMALLF || (p - b).NormeCarree() < SMALLF;
}

}  // namespace

bool CheckFaceEdge(CObject3D* o, const CVector& a, const CVector& b, int self) {
  CVector D = b - a;
  const float L = D.Norme();
  if (L <= SMALLF) return true;
  D.Normalise();
  if (!o || !o->Vertices) return true;
  for (int i = 0; i < o->nFaces; i++) {
    if (i == self) continue;
    const CFace& f = o->Faces[i];
    const CVector P[3] = {o->Vertices[f.n0].Stok, o->Vertices[f.n1].Stok, o->Vertices[f.n2].Stok};
    for (int e = 0; e < 3; e++) {
      const CVector &s = P[e], &t = P[(e + 1) % 3];
      if (!Near(s, a, b) && !Near(t, a, b)) continue;
      const CVector G = t - s;
      const float g = G.Norme();
      if (g > SMALLF && dot(G, D) / g < -0.99f) return false;
    }
  }
  return true;
}

void FlattenEdgesWith(CObject3D* o, const FlattenRule& rule) {
  if (!o || !MeshFacesSound(o)) return;
  CVector mn, mx;
  Box(o, mn, mx);
  const CVector E = mx - mn;
  const FlattenAxis ax = ThinAxis(E);
  o->SetMappingFacesFromVertices();
  CObject3D* w = ConvertLinear(o, SMALLF, 100.0f, 1);
  if (!w) return;
  // The face links share the corner area with the corner mapping, which the
  // last step needs again.
  std::vector<CVector2> corners(size_t(w->nFaces) * 3);
  for (int i = 0; i < w->nFaces; i++) {
    corners[size_t(i) * 3] = w->Faces[i].mp0;
    corners[size_t(i) * 3 + 1] = w->Faces[i].mp1;
    corners[size_t(i) * 3 + 2] = w->Faces[i].mp2;
  }
  w->SetF012();
  for (int v = 0; v < w->nVertices; v++) w->Vertices[v].tag = 0;

  float sum = 0;
  for (int i = 0; i < w->nFaces; i++) {
    const CFace& f = w->Faces[i];
    if (rule.redOnly && !RedCorners(w, f)) continue;
    const int c[3] = {f.n0, f.n1, f.n2};
    const int nb[3] = {f.nf01, f.nf12, f.nf20};
    for (int e = 0; e < 3; e++) {
      if (nb[e] >= 0) continue;
      const int a = c[e], b = c[(e + 1) % 3];
      if (!rule.checkEdges || CheckFaceEdge(w, w->Vertices[a].Stok, w->Vertices[b].Stok, i))
        w->Vertices[a].tag = w->Vertices[b].tag = 1;
    }
    if (ax.sumNormals) sum += Along(f.Norm, ax.axis);
  }
  for (int v = 0; v < w->nVertices; v++) w->Vertices[v].Fixed = w->Vertices[v].tag;

  const float lo = Along(mn, ax.axis), hi = Along(mx, ax.axis);
  const float level = sum / float(w->nFaces) > 0 ? lo : hi;
  const float middle = (lo + hi) * 0.5f;
  std::vector<int> border;
  for (int v = 0; v < w->nVertices; v++) {
    if (w->Vertices[v].tag != 1) continue;
    border.push_back(v);
    float& q = Along(w->Vertices[v].Stok, ax.axis);
    switch (rule.level) {
      case FlattenLevel::Extreme: q = level; break;
      case FlattenLevel::Fraction: q = q + (level - q) * rule.t; break;
      case FlattenLevel::Centre: q = middle; break;
      case FlattenLevel::CentrePartial: q = (2 * q + middle) * 0.33333334f; break;
    }
  }

  const float R = rule.reach * rule.radius * E.Norme();
  if (!border.empty() && R > 0) {
    const BorderGrid grid(w, border, ax.axis, R);
    const float R2 = R * R;
    for (int v = 0; v < w->nVertices; v++) {
      if (w->Vertices[v].tag != 0) continue;
      float d2;
      const int b = grid.Nearest(w->Vertices[v].Stok, R2, d2);
      if (b < 0) continue;
      const float t = std::min(std::sqrt(d2) / R, 1.0f);
      float& q = Along(w->Vertices[v].Stok, ax.axis);
      q = q + (Along(w->Vertices[b].Stok, ax.axis) - q) * (1 - t);
    }
  }

  for (int i = 0; i < w->nFaces; i++) {
    w->Faces[i].mp0 = corners[size_t(i) * 3];
    w->Faces[i].mp1 = corners[size_t(i) * 3 + 1];
    w->Faces[i].mp2 = corners[size_t(i) * 3 + 2];
  }
  w->SetMappingVerticesFromFaces();
  AdoptMeshOf(o, w);
  o->Modified = 1;
}

namespace {

FlattenRule Rule(float reach, float radius, bool check) {
  FlattenRule r;
  r.reach = reach, r.radius = radius, r.checkEdges = check;
  return r;
}

}  // namespace

void FlattenEdges(CObject3D* o, float reach, int mode) { FlattenEdgesWith(o, Rule(reach, FLATTEN_RADIUS, mode == 1)); }
void FlattenEdges(CObject3D* o, int mode) { FlattenEdges(o, 1.0f, mode); }
void FlattenEdgesShort(CObject3D* o, float reach, int mode) {
  FlattenEdgesWith(o, Rule(reach, FLATTEN_RADIUS_SHORT, mode == 1));
}
void FlattenEdgesShort(CObject3D* o, int mode) { FlattenEdgesShort(o, 1.0f, mode); }

void FlattenEdgesT(CObject3D* o, float reach, int mode, float t) {
  FlattenRule r = Rule(reach, FLATTEN_RADIUS, mode == 1);
  r.level = FlattenLevel::Fraction, r.t = t;
  FlattenEdgesWith(o, r);
}

void FlattenEdgesZero(CObject3D* o, int check) {
  FlattenRule r = Rule(1.0f, FLATTEN_RADIUS, check != 0);
  r.redOnly = true;
  FlattenEdgesWith(o, r);
}

void FlattenEdgesShortZero(CObject3D* o, int check) {
  FlattenRule r = Rule(1.0f, FLATTEN_RADIUS_SHORT, check != 0);
  r.redOnly = true;
  FlattenEdgesWith(o, r);
}

void FlattenEdgesAverage(CObject3D* o, int partial, int check) {
  FlattenRule r = Rule(1.0f, FLATTEN_RADIUS, check != 0);
  r.level = partial ? FlattenLevel::CentrePartial : FlattenLevel::Centre;
  FlattenEdgesWith(o, r);
}

void FlattenEdgesPob(CObject3D* o, int mode) {
  if (!o || !MeshFacesSound(o)) return;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 1;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 1;
  CPOBGenerator gen;
  CPOB* box = gen.POBFrom2(o, 1, 0);
  if (!box) return;
  const CVector K = box->centre;
  CMatrix M;
  M.Id();
  const CVector rows[3] = {box->axisX, box->axisY, box->axisZ};
  for (int r = 0; r < 3; r++) M.m[r * 4] = rows[r].x, M.m[r * 4 + 1] = rows[r].y, M.m[r * 4 + 2] = rows[r].z;
  const CMatrix Mi = M.Inverse4x4();
  delete box;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = K + (o->Vertices[v].Stok - K) * Mi;
  FlattenEdges(o, 1.0f, mode);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = K + Rotated(o->Vertices[v].Stok - K, M);
  o->Modified = 1;
}
