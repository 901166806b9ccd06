// Projection mappings (sphere, cylinder, bounding planes) and the group
// planar mappings that give every coplanar or connected group of faces its
// own chart. Every extent that would divide by zero maps its axis to 0, and
// a coordinate that is not a number is stored as 0.
#include <cmath>
#include <vector>

#include "mesh/edgelist.h"
#include "mesh/object3d.h"

namespace {

constexpr float INV_TWO_PI = 0.15915494f;
constexpr float INV_PI = 0.31830987f;
constexpr float BIG = 10000000.0f;

float Clean(float f) { return std::isfinite(f) ? f : 0.0f; }
// 1 / d, or 0 for an extent without size (the axis maps to 0).
float Inv(float d) { return d != 0 && std::isfinite(d) ? 1.0f / d : 0.0f; }

void Store(CVertex& v, float u, float w) { v.Map.Init(Clean(u), Clean(w)); }

// The angle of (a, b) in [0, 2 pi).
float Longitude(float a, float b) {
  if (b > 0) {
    float t = std::atan(a / b);
    if (t < 0) t += TWO_PI;
    return t;
  }
  if (b < 0) return PI - std::atan(a / -b);
  return a > 0 ? HALF_PI : PI + HALF_PI;
}

// Working set: every face tagged 1, or by its selection mark when any
// face has one. True when a selection is present.
bool WorkingSet(CObject3D* o) {
  bool any = false;
  for (int i = 0; i < o->nFaces; i++) any |= o->Faces[i].tag2 != 0;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = any ? o->Faces[i].tag2 : 1;
  return any;
}

// Vertex marks (tag) 1 on the corners of faces whose tag is not 0.
void MarkMapped(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag == 0) continue;
    o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
  }
}

void Finish(CObject3D* o, bool clearSel) {
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].tag = 0;
    if (clearSel) o->Faces[i].tag2 = 0;
  }
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
}

// The three corners of every mapped face, seam-corrected, stored in face
// order: a corner shared by faces keeps the last face's pair.
template <class F>
void ByCorners(CObject3D* o, F corner) {
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    if (f.tag == 0) continue;
    const int n[3] = {f.n0, f.n1, f.n2};
    float u[3], v[3];
    for (int k = 0; k < 3; k++) corner(o->Vertices[n[k]].Stok, u[k], v[k]);
    if (u[0] > 0.85f || u[1] > 0.85f || u[2] > 0.85f)
      for (float& x : u)
        if (x < 0.15f) x += 1;
    for (int k = 0; k < 3; k++) Store(o->Vertices[n[k]], u[k], v[k]);
  }
}

void Box(const CObject3D* o, bool markedOnly, bool calc, CVector& mini, CVector& maxi) {
  mini.Init(BIG, BIG, BIG);
  maxi.Init(-BIG, -BIG, -BIG);
  for (int i = 0; i < o->nVertices; i++) {
    if (markedOnly && !o->Vertices[i].tag) continue;
    const CVector& p = calc ? o->Vertices[i].Calc : o->Vertices[i].Stok;
    if (p.x < mini.x) mini.x = p.x;
    if (p.y < mini.y) mini.y = p.y;
    if (p.z < mini.z) mini.z = p.z;
    if (p.x > maxi.x) maxi.x = p.x;
    if (p.y > maxi.y) maxi.y = p.y;
    if (p.z > maxi.z) maxi.z = p.z;
  }
}

// 0, 1 or 2 for the strictly smallest of the three values, -1 on a tie.
int Smallest(float x, float y, float z) {
  if (x < y && x < z) return 0;
  if (y < x && y < z) return 1;
  if (z < x && z < y) return 2;
  return -1;
}

void Cylinder(CObject3D* o, const CVector& centre) {
  WorkingSet(o);
  float lo = BIG, hi = -BIG;
  for (int i = 0; i < o->nVertices; i++) {
    const float y = o->Vertices[i].Stok.y - centre.y;
    if (y < lo) lo = y;
    if (y > hi) hi = y;
  }
  const float s = Inv(hi - lo);
  ByCorners(o, [&](const CVector& P, float& u, float& v) {
    const CVector p = P - centre;
    u = Longitude(p.x, p.z) * INV_TWO_PI;
    v = (p.y - lo) * s;
  });
  Finish(o, false);
}

CVector Unit(CVector v) {
  const float n = v.Norme();
  return n > 0 && std::isfinite(n) ? v * (1.0f / n) : CVector{0, 0, 0};
}

}  // namespace

void CObject3D::SphericalMapping() {
  WorkingSet(this);
  ByCorners(this, [](const CVector& p, float& u, float& v) {
    u = Longitude(p.x, p.z) * INV_TWO_PI;
    const float r = p.Norme();
    // The origin has no direction: it gets the equator.
    float s = r > 0 ? p.y / r : 0.0f;
    s = s > 1 ? 1 : (s < -1 ? -1 : s);
    v = std::asin(s) * INV_PI + 0.5f;
  });
  Finish(this, false);
}

void CObject3D::CylindricalMapping() { Cylinder(this, CVector{0, 0, 0}); }

void CObject3D::CylindricalMappingOrtho() {
  CVector mini, maxi;
  Box(this, false, false, mini, maxi);
  const float dx = maxi.x - mini.x, dy = maxi.y - mini.y, dz = maxi.z - mini.z;
  const int k = (dz > dx && dz > dy) ? 2 : ((dy > dx && dy > dz) ? 1 : 0);
  WorkingSet(this);
  auto at = [](const CVector& p, int i) { return i == 0 ? p.x : (i == 1 ? p.y : p.z); };
  float lo = BIG, hi = -BIG;
  for (int i = 0; i < nVertices; i++) {
    const float c = at(Vertices[i].Stok, k);
    if (c < lo) lo = c;
    if (c > hi) hi = c;
  }
  const float s = Inv(hi - lo);
  ByCorners(this, [&](const CVector& p, float& u, float& v) {
    u = Longitude(at(p, (k + 2) % 3), at(p, (k + 1) % 3)) * INV_TWO_PI;
    v = (at(p, k) - lo) * s;
  });
  Finish(this, false);
}

void CObject3D::CylindricalMappingCenter() {
  // The cylinder through the mean position, computed relative to it: the
  // positions themselves are never moved and restored.
  CVector m{0, 0, 0};
  for (int i = 0; i < nVertices; i++) m += Vertices[i].Stok;
  if (nVertices > 0) m = m * (1.0f / (float)nVertices);
  Cylinder(this, m);
  Modified = 1;
}

void CObject3D::PlanarMappingBoundXYZ(CVector mini, CVector maxi) {
  WorkingSet(this);
  MarkMapped(this);
  const CVector d = maxi - mini;
  const int k = Smallest(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
  const float ix = Inv(d.x), iy = Inv(d.y), iz = Inv(d.z);
  for (int i = 0; i < nVertices; i++) {
    if (!Vertices[i].tag) continue;
    const CVector& p = Vertices[i].Calc;
    const float x = (p.x - mini.x) * ix, y = (p.y - mini.y) * iy, z = (p.z - mini.z) * iz;
    switch (k) {
      case 0: Store(Vertices[i], z, y); break;
      case 1: Store(Vertices[i], x, 1 - z); break;
      case 2: Store(Vertices[i], x, y); break;
      default: Store(Vertices[i], x, z); break;
    }
  }
  Finish(this, true);
}

void CObject3D::PlanarMappingBound() {
  WorkingSet(this);
  MarkMapped(this);
  CVector mini, maxi;
  Box(this, true, false, mini, maxi);
  const float ix = Inv(maxi.x - mini.x), iy = Inv(maxi.y - mini.y), iz = Inv(maxi.z - mini.z);
  float pu = 0, pv = 0;  // the pair repeated on a tie; (0, 0) before any
  for (int i = 0; i < nVertices; i++) {
    if (!Vertices[i].tag) continue;
    const CVector& p = Vertices[i].Stok;
    const float x = (p.x - mini.x) * ix, y = (p.y - mini.y) * iy, z = (p.z - mini.z) * iz;
    const float ax = std::fabs(Vertices[i].Norm.x), ay = std::fabs(Vertices[i].Norm.y),
                az = std::fabs(Vertices[i].Norm.z);
    if (ax > ay && ax > az) { pu = z; pv = y; }
    else if (ay > ax && ay > az) { pu = z; pv = x; }
    else if (az > ax && az > ay) { pu = x; pv = y; }
    Store(Vertices[i], pu, pv);
  }
  Finish(this, false);
}

void CObject3D::PlanarMappingBound2() {
  WorkingSet(this);
  CVector mini, maxi;
  Box(this, false, false, mini, maxi);
  const int k = Smallest(maxi.x - mini.x, maxi.y - mini.y, maxi.z - mini.z);
  const float ix = Inv(maxi.x - mini.x), iy = Inv(maxi.y - mini.y), iz = Inv(maxi.z - mini.z);
  float pu = 0, pv = 0;  // the previous corner's pair; (0, 0) before any
  for (int i = 0; i < nFaces; i++) {
    const CFace& f = Faces[i];
    if (f.tag == 0) continue;
    for (int n : {f.n0, f.n1, f.n2}) {
      const CVector& p = Vertices[n].Stok;
      const float x = (p.x - mini.x) * ix, y = (p.y - mini.y) * iy, z = (p.z - mini.z) * iz;
      float u, v;
      switch (k) {
        case 0: u = z; v = y; if (f.Norm.x < 0.1f) u += 1; break;
        case 1: u = z; v = x; if (f.Norm.y < 0.1f) u += 1; break;
        case 2: u = x; v = y; if (f.Norm.z < 0.1f) u += 1; break;
        default: u = pu * 2; v = pv; break;
      }
      pu = u * 0.5f;
      pv = v;
      Store(Vertices[n], pu, pv);
    }
  }
  Finish(this, true);
}

// ---- group planar mappings ----

namespace {

constexpr int LEFT_OUT = -666;

// Turns x by t about the unit axis n (right-hand rule).
CVector Turn(const CVector& x, const CVector& n, float t) {
  const float c = std::cos(t), s = std::sin(t);
  return x * c + cross(n, x) * s + n * (dot(n, x) * (1 - c));
}

void GroupPlanar(CObject3D* o, bool close, bool radial) {
  bool selection = false;
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].tag = 0;
    selection |= o->Faces[i].tag2 != 0;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  if (close) o->SetF012();
  if (selection)
    for (int i = 0; i < o->nFaces; i++)
      if (o->Faces[i].tag2 == 0) o->Faces[i].tag = LEFT_OUT;
  std::vector<int> members;
  int seed = 0;
  for (int g = 1;; g++) {
    while (seed < o->nFaces && o->Faces[seed].tag != 0) seed++;
    if (seed >= o->nFaces) break;
    if (close) o->TagCloseToCloseFaces2(seed, seed, g);
    else o->TagCoplanarFaces(seed, seed, g);
    o->Faces[seed].tag = g;
    // Faces before the seed were all grouped already.
    members.clear();
    CVector N = o->Faces[seed].Norm;
    for (int i = seed; i < o->nFaces; i++)
      if (o->Faces[i].tag == g) {
        members.push_back(i);
        if (o->Faces[i].Norm.Norme() > 0.5f) N = o->Faces[i].Norm;
      }
    EdgeListD edges;
    edges.Init(3 * (int)members.size() + 3);
    for (int i : members) {
      const CFace& f = o->Faces[i];
      edges.AddEdge(f.n0, f.n1);
      edges.AddEdge(f.n1, f.n2);
      edges.AddEdge(f.n2, f.n0);
    }
    if (edges.nItems < 3) continue;
    auto P = [o](int v) -> const CVector& { return o->Vertices[v].Stok; };
    int base = -1;
    for (int i = 0; i < edges.nItems && base < 0; i++) {
      const int a = edges.Items[i].a, b = edges.Items[i].b;
      edges.Items[i].used = 1;
      const int j = edges.Suivant(b);
      if (j >= 0) {
        edges.Items[j].used = 1;
        const int q = edges.Items[j].b;
        CVector Pn = cross(N, P(b) - P(a));
        Pn.Normalise();
        const float d = dot(Pn, P(a));
        bool ok = true;
        for (int e = 0; e < edges.nItems && ok; e++)
          for (int v : {edges.Items[e].a, edges.Items[e].b})
            if (v != a && v != b && v != q && !(dot(Pn, P(v)) - d <= SMALLF)) ok = false;
        edges.Items[j].used = 0;
        if (ok) base = i;
      }
      edges.Items[i].used = 0;
    }
    if (base < 0) continue;
    const int a = edges.Items[base].a, b = edges.Items[base].b;
    const CVector A = P(a), B = P(b);
    CVector U = Unit(A - B), W;
    auto markGroup = [&]() {
      for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
      for (int i : members) {
        const CFace& f = o->Faces[i];
        o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = 1;
      }
    };
    if (!radial) {
      W = Unit(cross(N, U));
    } else {
      markGroup();
      CVector S{0, 0, 0}, Sn{0, 0, 0};
      for (int i = 0; i < o->nVertices; i++)
        if (o->Vertices[i].tag) {
          S += o->Vertices[i].Stok;
          Sn += o->Vertices[i].Norm;
        }
      const CVector Nv = Unit(Sn);
      W = Unit(cross(Nv, U));
      const CVector R = Unit(CVector{S.x, 0, S.z});
      if (std::fabs(dot(R, U)) > std::fabs(dot(R, W))) {
        float best = -10000;
        const CVector U0 = U, W0 = W;
        for (float t : {0.0f, HALF_PI, PI, PI + HALF_PI}) {
          const CVector Wt = Turn(W0, Nv, t);
          const float score = std::fabs(dot(R, Wt));
          if (score > best) {
            best = score;
            U = Turn(U0, Nv, t);
            W = Wt;
          }
        }
      }
      if (dot(R, W) < 0) W = W * -1.0f;
    }
    float minU = 0, minW = 0;
    for (int e = 0; e < edges.nItems; e++)
      for (int v : {edges.Items[e].a, edges.Items[e].b}) {
        minU = std::fmin(minU, dot(P(v) - B, U));
        minW = std::fmin(minW, dot(P(v) - B, W));
      }
    const CVector O = B + U * minU + W * minW;
    float eU = 0, eW = 0;
    for (int e = 0; e < edges.nItems; e++)
      for (int v : {edges.Items[e].a, edges.Items[e].b}) {
        eU = std::fmax(eU, std::fabs(dot(P(v) - O, U)));
        eW = std::fmax(eW, std::fabs(dot(P(v) - O, W)));
      }
    markGroup();
    const float iu = Inv(eU), iw = Inv(eW);
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].tag) {
        const CVector d = o->Vertices[i].Stok - O;
        Store(o->Vertices[i], dot(d, U) * iu, dot(d, W) * iw);
      }
  }
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.tag2 = selection ? (f.tag != LEFT_OUT ? 1 : 0) : 0;
    f.tag = 0;
  }
  if (!radial) o->InvertYMap();
}

}  // namespace

void CObject3D::PlanarMapping() { GroupPlanar(this, false, false); }
void CObject3D::PlanarMappingRadial() { GroupPlanar(this, false, true); }
void CObject3D::PlanarMappingClose() { GroupPlanar(this, true, false); }
void CObject3D::PlanarMappingCloseRadial() { GroupPlanar(this, true, true); }
