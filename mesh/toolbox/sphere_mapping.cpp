// Spherical flattening of the mapping, seam splitting and box mappings.
#include "mesh/toolbox/sphere_mapping.h"

#include <cmath>
#include <vector>

#include "mesh/alloc.h"
#include "mesh/editing/mapping_relax.h"
#include "mesh/object3d.h"

namespace {

constexpr float kSeam = 0.75f;

bool Sound(const CObject3D* o) { return o && o->Vertices && o->Faces && o->nVertices > 0; }

float Coordinate(const CVector& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// (u - lo) / (hi - lo), or 0 when there is no extent.
float Unit(float u, float lo, float hi) { return hi > lo ? (u - lo) / (hi - lo) : 0.0f; }

// The bounding rectangle of the vertices' Map.
struct MapBox {
  float lu = 10000, lv = 10000, hu = -10000, hv = -10000;
  explicit MapBox(const CObject3D* o) {
    for (int i = 0; i < o->nVertices; i++) {
      const CVector2& m = o->Vertices[i].Map;
      lu = std::fmin(lu, m.x), hu = std::fmax(hu, m.x);
      lv = std::fmin(lv, m.y), hv = std::fmax(hv, m.y);
    }
  }
};

void NormaliseMapping(CObject3D* o) {
  const MapBox b(o);
  for (int i = 0; i < o->nVertices; i++) {
    CVector2& m = o->Vertices[i].Map;
    m = {Unit(m.x, b.lu, b.hu), Unit(m.y, b.lv, b.hv)};
  }
}

// The old vertices followed by copies; `from` names the vertex each copy
// was made from, so that morph keys grow with the vertices.
struct GrownVertices {
  std::vector<CVertex> v;
  std::vector<int> from;
  explicit GrownVertices(const CObject3D* o) : v(o->Vertices, o->Vertices + o->nVertices) {
    v.reserve(size_t(o->nVertices) + 3 * size_t(o->nFaces));
  }
  // A copy of vertex n; the index of the copy.
  int copy(int n) {
    from.push_back(n);
    v.push_back(v[size_t(n)]);
    return static_cast<int>(v.size()) - 1;
  }
};

// Replaces the vertex array (and each morph key's records) by the grown
// one, relinks the faces and recomputes the normals.
void Install(CObject3D* o, const GrownVertices& g) {
  const size_t old = static_cast<size_t>(o->nVertices), n = g.v.size();
  for (int k = 0; k < o->nKeys && k < MESH_MAX_KEYS; k++) {
    if (!o->Keys[k]) continue;
    CShortVertex* keys = NewMeshArray<CShortVertex>(n);
    std::copy(o->Keys[k], o->Keys[k] + old, keys);
    for (size_t i = old; i < n; i++) keys[i] = o->Keys[k][g.from[i - old]];
    delete[] o->Keys[k];
    o->Keys[k] = keys;
  }
  CVertex* a = new CVertex[n];
  std::copy(g.v.begin(), g.v.end(), a);
  delete[] o->Vertices;
  o->Vertices = a;
  o->nVertices = static_cast<int>(n);
  o->SetFaces();
  o->CalculateNormals(-1);
}

int& Corner(CFace& F, int k) { return k == 0 ? F.n0 : k == 1 ? F.n1 : F.n2; }

bool FacesSound(const CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    for (int n : {F.n0, F.n1, F.n2})
      if (n < 0 || n >= o->nVertices) return false;
  }
  return true;
}

// The first corner (in order) above the seam when two corners are more
// than the seam apart in the coordinate read by `get`, else -1.
template <class Get>
int SeamCorner(const CVertex* c[3], Get get) {
  const float a = get(c[0]), b = get(c[1]), d = get(c[2]);
  if (!(std::fabs(b - a) > kSeam || std::fabs(d - b) > kSeam || std::fabs(a - d) > kSeam)) return -1;
  for (int k = 0; k < 3; k++)
    if (get(c[k]) > kSeam) return k;
  return -1;
}

// Step 2 of the flattening: the marks of the chosen half about the axis.
void MarkHalf(CObject3D* o, int axis) {
  bool any = false;
  for (int f = 0; f < o->nFaces; f++) any |= o->Faces[f].tag2 != 0;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (!any) F.tag2 = 1;
    if (F.tag2)
      F.tag = Coordinate(F.v0->Stok, axis) >= 0 && Coordinate(F.v1->Stok, axis) >= 0 &&
                      Coordinate(F.v2->Stok, axis) >= 0
                  ? 1
                  : 0;
  }
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (F.tag == 1) F.v0->tag = F.v1->tag = F.v2->tag = 1;
  }
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (F.tag != 0) continue;
    const int links[3] = {F.nf01, F.nf12, F.nf20};
    CVertex* c[3] = {F.v0, F.v1, F.v2};
    for (int k = 0; k < 3; k++) {
      const int g = links[k];
      if (g < 0 || g >= o->nFaces || o->Faces[g].tag != 1) continue;
      c[k]->tag++;
      c[(k + 1) % 3]->tag++;
    }
  }
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = 0;
}

// The organic layout: the relaxed mapping, centred on its mean.
void Relax(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
  MP mp;
  mp.init(o);
  mp.act(32, 4, 0, 0, 0, 1, 1);
  if (mp.vertices && mp.nVertices == o->nVertices && mp.nVertices > 0) {
    double su = 0, sv = 0;
    for (int v = 0; v < mp.nVertices; v++) su += mp.vertices[v].u, sv += mp.vertices[v].v;
    const float mu = float(su / mp.nVertices), mv = float(sv / mp.nVertices);
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {mp.vertices[v].u - mu, mp.vertices[v].v - mv};
  }
  mp.Free();
}

}  // namespace

float MappingLongitude(float P, float R) {
  if (R > 0) {
    const float a = std::atan(P / R);
    return a < 0 ? a + TWO_PI : a;
  }
  if (R == 0) return P > 0 ? HALF_PI : PI + HALF_PI;
  return PI - std::atan(P / -R);
}

void MappingBdCyl(CObject3D* o, int axis) {
  if (!o || axis < 0 || axis > 2) return;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    const float P = axis == 0 ? p.z : axis == 1 ? p.x : p.y;
    const float Q = axis == 0 ? p.y : axis == 1 ? p.z : p.x;
    const float R = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (!(len > 0)) {
      // No direction: the middle of the first meridian.
      o->Vertices[i].Map = {0.5f, 0.0f};
      continue;
    }
    // Rounding can put |Q| / |p| a hair above 1.
    const float s = std::fmax(-1.0f, std::fmin(1.0f, Q / len));
    o->Vertices[i].Map = {std::asin(s) * 0.31830987f + 0.5f, MappingLongitude(P, R) * 0.15915494f};
  }
}

bool DoubleVerticesTagDegen(CObject3D* o) {
  if (!Sound(o) || !FacesSound(o)) return false;
  GrownVertices g(o);
  bool copied = false;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    const CVertex* c[3] = {&g.v[size_t(F.n0)], &g.v[size_t(F.n1)], &g.v[size_t(F.n2)]};
    const int sv = SeamCorner(c, [](const CVertex* p) { return p->Map.y; });
    const int su = SeamCorner(c, [](const CVertex* p) { return p->Map.x; });
    for (int k = 0; k < 3; k++) {
      if (k != sv && k != su) continue;
      // Reserved room: the corner pointers above stay valid.
      const int n = g.copy(Corner(F, k));
      if (k == su) g.v[size_t(n)].Map.x -= 1;
      if (k == sv) g.v[size_t(n)].Map.y -= 1;
      Corner(F, k) = n;
      copied = true;
    }
  }
  if (copied) Install(o, g);
  return copied;
}

void DoubleVerticesTag(CObject3D* o) {
  if (!Sound(o) || !FacesSound(o)) return;
  GrownVertices g(o);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    for (int k = 0; k < 3; k++) {
      int& n = Corner(F, k);
      if (g.v[size_t(n)].tag < 2) continue;
      g.v[size_t(n)].tag = 1;
      n = g.copy(n);
    }
  }
  Install(o, g);
}

void MappingBd(CObject3D* o, int kind) {
  if (!o || kind < 0 || kind > 2) return;
  CVector lo{10000000, 10000000, 10000000}, hi{-10000000, -10000000, -10000000};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  const int a = kind == 0 ? 1 : 0, b = kind == 2 ? 1 : 2;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    o->Vertices[i].Map = {Unit(Coordinate(p, a), Coordinate(lo, a), Coordinate(hi, a)),
                          Unit(Coordinate(p, b), Coordinate(lo, b), Coordinate(hi, b))};
  }
}

void MappingCooOfs(CObject3D* o, float u, float v, float w, float h) {
  if (!Sound(o)) return;
  const MapBox b(o);
  for (int i = 0; i < o->nVertices; i++) {
    CVector2& m = o->Vertices[i].Map;
    const float du = b.hu > b.lu ? (m.x - b.lu) * w / (b.hu - b.lu) : 0.0f;
    const float dv = b.hv > b.lv ? (m.y - b.lv) * h / (b.hv - b.lv) : 0.0f;
    m = {du + u, dv + v};
  }
}

float lenFace(CObject3D* o, int f) {
  if (!o || f < 0 || f >= o->nFaces) return 0;
  const CFace& F = o->Faces[f];
  const auto len = [](const CVertex* a, const CVertex* b) {
    return std::hypot(b->Map.x - a->Map.x, b->Map.y - a->Map.y);
  };
  return std::fmax(len(F.v0, F.v1), std::fmax(len(F.v1, F.v2), len(F.v2, F.v0)));
}

void CercleCercle(float X1, float Y1, float X2, float Y2, float R1, float R2, float* x, float* y, float A, float B,
                  float C, float S) {
  const float dx = X2 - X1, dy = Y2 - Y1;
  const float K = dx * dx + dy * dy - R1 * R1 - R2 * R2;
  const float W = 4 * dx * dx + 4 * dy * dy;
  const float D = 4 * W * (4 * R1 * R1 * dy * dy - K * K) + 16 * dx * dx * K * K;
  const float root = std::sqrt(D);
  const float u1 = (4 * dx * K + root) / (2 * W), u2 = (4 * dx * K - root) / (2 * W);
  float y1, y2;
  if (std::fabs(2 * dy) >= SMALLF) {
    y1 = Y1 + (K - 2 * dx * u1) / (2 * dy);
    y2 = Y1 + (K - 2 * dx * u2) / (2 * dy);
  } else {
    const float t = (2 * K - 4 * dx * dx) / (4 * dx);
    const float r = std::sqrt(R2 * R2 - t * t);
    y1 = Y2 - r;
    y2 = Y2 + r;
  }
  const float x1 = X1 + u1, x2 = X1 + u2;
  if ((A * x2 + B * y2 + C) * S > 0) {
    *x = x2, *y = y2;
  } else {
    *x = x1, *y = y1;
  }
}

void MapAplatir(CObject3D* o, int axis, int variant) {
  if (!o || axis < 0 || axis > 2) return;
  // The box wakes a sleeping object: its arrays are there after it.
  CVector mini, maxi;
  Box(o, mini, maxi);
  if (!Sound(o) || o->nFaces <= 0 || !FacesSound(o)) return;
  o->SetF012();
  MarkHalf(o, axis);
  o->Modified = 1;
  MappingBdCyl(o, axis);
  // Each call moves every straddling corner above the seam below 0, so the
  // coordinates of [0, 1] run out after a few rounds.
  while (DoubleVerticesTagDegen(o)) {
  }
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2 = 0;
  if (variant == 1) Relax(o);
  NormaliseMapping(o);
  o->Minimal();
  o->Modified = 1;
}
