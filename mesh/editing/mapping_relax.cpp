// Mapping relaxation.
#include "mesh/editing/mapping_relax.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

void MP::Load(CObject3D* o, bool bySelection) {
  nVertices = o->nVertices;
  nFaces = o->nFaces;
  vertices = new Vertex[nVertices > 0 ? nVertices : 1];
  vgroups = new int[nVertices > 0 ? nVertices : 1];
  faces = new Face[nFaces > 0 ? nFaces : 1];
  for (int i = 0; i < nVertices; i++) {
    const CVertex& v = o->Vertices[i];
    vertices[i] = {v.Stok.x, v.Stok.y, v.Stok.z, v.Map.x, v.Map.y};
    vgroups[i] = -1;
  }
  for (int i = 0; i < nFaces; i++) {
    const CFace& f = o->Faces[i];
    faces[i] = {{f.n0, f.n1, f.n2}, bySelection ? (int)f.tag2 : f.tag};
    for (int k = 0; k < 3; k++) vgroups[faces[i].n[k]] = faces[i].group;
  }
}

void MP::init(CObject3D* o) { Load(o, false); }
void MP::init2(CObject3D* o) { Load(o, true); }

void MP::Free() {
  delete[] vertices;
  delete[] vgroups;
  delete[] faces;
  vertices = nullptr;
  vgroups = nullptr;
  faces = nullptr;
}

namespace {

float Length(const MP::Vertex& a, const MP::Vertex& b) {
  const float du = a.u - b.u, dv = a.v - b.v;
  return std::sqrt(du * du + dv * dv);
}

}  // namespace

void MP::decal(CVector2 a, CVector2 b, float amount, int group) {
  const float lu = a.x < b.x ? a.x : b.x, lv = a.y < b.y ? a.y : b.y;
  for (int i = 0; i < nVertices; i++) {
    if (vgroups[i] != group) continue;
    if (vertices[i].u > lu + SMALLF) vertices[i].u += amount;
    if (vertices[i].v > lv + SMALLF) vertices[i].v += amount;
  }
}

void MP::linear(float target, float k, int group) {
  if (sweep) {
    LinearSweep(target, k, group);
    return;
  }
  for (int f = 0; f < nFaces; f++) {
    if (faces[f].group != group) continue;
    for (int e = 0; e < 3; e++) {
      const Vertex& A = vertices[faces[f].n[e]];
      const Vertex& B = vertices[faces[f].n[(e + 1) % 3]];
      const float len = Length(A, B);
      if (len < target) decal(CVector2{A.u, A.v}, CVector2{B.u, B.v}, (target - len) * k, group);
    }
  }
}

namespace {

// One axis of the sweep. A shift moves every group vertex above a bound by
// the same amount, so the vertices' order along the axis never changes:
// they are sorted once per pass and each shift is a suffix add in a
// Fenwick tree over that order.
struct SweepAxis {
  std::vector<int> rank;     // per vertex, its place in the order (-1: not in the group)
  std::vector<float> base;   // the coordinate at the pass start, by place
  std::vector<double> tree;  // Fenwick tree of the shifts, by place

  void Build(const std::vector<int>& members, int nVertices, const MP::Vertex* v, bool isU) {
    std::vector<int> order = members;
    auto c = [v, isU](int i) { return isU ? v[i].u : v[i].v; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return c(a) < c(b); });
    rank.assign((size_t)nVertices, -1);
    base.resize(order.size());
    tree.assign(order.size() + 1, 0.0);
    for (size_t p = 0; p < order.size(); p++) {
      rank[order[p]] = (int)p;
      base[p] = c(order[p]);
    }
  }
  float At(int place) const {
    double s = 0;
    for (int i = place + 1; i > 0; i -= i & -i) s += tree[i];
    return (float)(base[place] + s);
  }
  void ShiftFrom(int place, float amount) {
    for (int i = place + 1; i < (int)tree.size(); i += i & -i) tree[i] += amount;
  }
  // Shifts every place whose coordinate exceeds bound.
  void ShiftAbove(float bound, float amount) {
    int lo = 0, hi = (int)base.size();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (At(mid) > bound) hi = mid;
      else lo = mid + 1;
    }
    if (lo < (int)base.size()) ShiftFrom(lo, amount);
  }
};

}  // namespace

void MP::LinearSweep(float target, float k, int group) {
  std::vector<int> members;
  for (int i = 0; i < nVertices; i++)
    if (vgroups[i] == group) members.push_back(i);
  SweepAxis U, V;
  U.Build(members, nVertices, vertices, true);
  V.Build(members, nVertices, vertices, false);
  auto u = [&](int i) { return U.rank[i] >= 0 ? U.At(U.rank[i]) : vertices[i].u; };
  auto v = [&](int i) { return V.rank[i] >= 0 ? V.At(V.rank[i]) : vertices[i].v; };
  for (int f = 0; f < nFaces; f++) {
    if (faces[f].group != group) continue;
    for (int e = 0; e < 3; e++) {
      const int a = faces[f].n[e], b = faces[f].n[(e + 1) % 3];
      const float au = u(a), av = v(a), bu = u(b), bv = v(b);
      const float du = au - bu, dv = av - bv;
      const float len = std::sqrt(du * du + dv * dv);
      if (!(len < target)) continue;
      const float amount = (target - len) * k;
      U.ShiftAbove((au < bu ? au : bu) + SMALLF, amount);
      V.ShiftAbove((av < bv ? av : bv) + SMALLF, amount);
    }
  }
  for (int i : members) {
    vertices[i].u = U.At(U.rank[i]);
    vertices[i].v = V.At(V.rank[i]);
  }
}

void MP::iterrelax(float length, float k, int group) {
  for (int f = 0; f < nFaces; f++) {
    if (faces[f].group != group) continue;
    for (int e = 0; e < 3; e++) {
      Vertex& A = vertices[faces[f].n[e]];
      Vertex& B = vertices[faces[f].n[(e + 1) % 3]];
      const float len = Length(A, B);
      if (!(len > length)) continue;
      const float du = (A.u - B.u) / len, dv = (A.v - B.v) / len;
      const float L = k * length;
      const float nu = (3 * A.u + B.u) / 4 + (L / 4) * du, nv = (3 * A.v + B.v) / 4 + (L / 4) * dv;
      A.u = nu;
      A.v = nv;
      B.u = nu - L * du;
      B.v = nv - L * dv;
    }
  }
}

void MP::act(int outer, int inner, int group, float ua, float va, float ub, float vb) {
  longest = 0;
  for (int f = 0; f < nFaces; f++) {
    if (faces[f].group != group) continue;
    for (int e = 0; e < 3; e++) {
      const float len = Length(vertices[faces[f].n[e]], vertices[faces[f].n[(e + 1) % 3]]);
      if (len > longest) longest = len;
    }
  }
  for (int i = 0; i < outer; i++) {
    linear(0.9f * longest, 0.002f, group);
    for (int j = 0; j < inner; j++) iterrelax(longest, 1, group);
  }
  if (group < 1) return;
  float umin = 10000000.0f, vmin = 10000000.0f, umax = -10000000.0f, vmax = -10000000.0f;
  for (int i = 0; i < nVertices; i++) {
    if (vgroups[i] != group) continue;
    umin = std::fmin(umin, vertices[i].u);
    vmin = std::fmin(vmin, vertices[i].v);
    umax = std::fmax(umax, vertices[i].u);
    vmax = std::fmax(vmax, vertices[i].v);
  }
  // An axis without extent goes to the rectangle's low side.
  const float su = umax > umin ? (ub - ua) / (umax - umin) : 0.0f;
  const float sv = vmax > vmin ? (vb - va) / (vmax - vmin) : 0.0f;
  for (int i = 0; i < nVertices; i++) {
    if (vgroups[i] != group) continue;
    vertices[i].u = (vertices[i].u - umin) * su + ua;
    vertices[i].v = (vertices[i].v - vmin) * sv + va;
  }
}

namespace {

void Paradize(CObject3D* o, bool partial) {
  // Loading files each face's group under its corners: a face naming a
  // missing vertex would write past the groups.
  if (o->nVertices <= 0 || !MeshFacesSound(o)) return;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].mark = 0;
  MP mp;
  if (partial) mp.init2(o);
  else mp.init(o);
  mp.act(16, 4, partial ? 1 : 0, 0, 0, 1, 1);
  double su = 0, sv = 0;
  for (int i = 0; i < mp.nVertices; i++) {
    su += mp.vertices[i].u;
    sv += mp.vertices[i].v;
  }
  const float mu = (float)(su / mp.nVertices), mv = (float)(sv / mp.nVertices);
  for (int i = 0; i < mp.nVertices; i++) {
    if (partial && mp.vgroups[i] <= 0) continue;
    o->Vertices[i].Map.Init(mp.vertices[i].u - mu, mp.vertices[i].v - mv);
  }
  mp.Free();
}

}  // namespace

void MappingParadize(CObject3D* o) { Paradize(o, false); }
void MappingParadizePartial(CObject3D* o) { Paradize(o, true); }
