// Grids, arch bands and tunnels.
#include <cmath>

#include "foundation/textbuf.h"
#include "mesh/procedural/primitive.h"

using prim::Vec;

void Grid(CObject3D* o, float x, float z, int n) {
  int64_t m = prim::CountOf(n);
  if (!prim::BeginCounted(o, (m + 1) * (m + 1), 2 * m * m, n >= 1)) return;
  float s = 1.0f / (float)n;
  for (int j = 0; j <= n; j++)
    for (int k = 0; k <= n; k++)
      prim::Place(o, j * (n + 1) + k, Vec(x * s * (float)k - x * 0.5f, 0, z * s * (float)j - z * 0.5f),
                  (float)k * s, (float)j * s);
  for (int j = 0; j < n; j++)
    for (int k = 0; k < n; k++) {
      int a = j * (n + 1) + k;
      o->Carre(2 * (j * n + k), a, a + 1, a + n + 2, a + n + 1);
    }
  prim::Finish(o);
}

// ---- arch bands -------------------------------------------------------------

// The band spans alpha = l*pi/n - pi, l = 0..n, through -y.
static float ArchAngle(int l, int n) { return (float)l * PI / (float)n - PI; }

// The four vertices from `first` of step l: inner -t, inner +t, outer -t,
// outer +t, with textures (l/n, 0.5), (l/n, 0), (l/n, 0.5), (l/n, 1).
static void ArchRing(CObject3D* o, int first, int l, int n, float ri, float ro, float t) {
  static const float V_OF[4] = {0.5f, 0.0f, 0.5f, 1.0f};
  float a = ArchAngle(l, n), c = cosf(a), s = sinf(a), u = (float)l / (float)n;
  for (int q = 0; q < 4; q++) {
    float r = q < 2 ? ri : ro, z = (q & 1) ? t : -t;
    prim::Place(o, first + q, Vec(r * c, r * s, z), u, V_OF[q]);
  }
}

// Lifts every vertex by m along y so the band's two ends lie at y = m.
static void LiftArch(CObject3D* o, float inner, float t) {
  float m = (2.0f * inner + t) / 2.0f;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok.y += m;
}

// The eight-vertex-per-step band of Arc and Arc1 between radii ri and ro,
// from z = -t to +t, with its own end vertices.
static void ArchBand(CObject3D* o, float ri, float ro, float t, int n) {
  int64_t m = prim::CountOf(n);
  if (!prim::BeginCounted(o, 8 * m + 16, 8 * m + 4, n >= 1)) return;
  for (int l = 0; l <= n; l++) {
    ArchRing(o, 8 * l, l, n, ri, ro, t);
    ArchRing(o, 8 * l + 4, l, n, ri, ro, t);
  }
  // End vertices repeat the band's end positions; 8.742278e-8 is the
  // single-precision sine of the first angle.
  const float SIN_FIRST = 8.742278e-8f;
  int e = 8 * n;
  for (int q = 0; q < 4; q++) {
    float r = q < 2 ? ri : ro, z = (q & 1) ? t : -t;
    o->Vertices[e + 8 + q].Stok = Vec(-r, SIN_FIRST * r, z);
    o->Vertices[e + 12 + q].Stok = Vec(r, 0, z);
  }
  for (int sg = 0; sg < n; sg++) {
    int b = 8 * sg;
    o->Carre(8 * sg + 0, b, b + 8, b + 9, b + 1);
    o->Carre(8 * sg + 2, b + 3, b + 11, b + 10, b + 2);
    o->Carre(8 * sg + 4, b + 5, b + 13, b + 15, b + 7);
    o->Carre(8 * sg + 6, b + 6, b + 14, b + 12, b + 4);
  }
  o->Carre(8 * n, e + 8, e + 9, e + 11, e + 10);
  o->Carre(8 * n + 2, e + 14, e + 15, e + 13, e + 12);
  LiftArch(o, ri, t);
  prim::Finish(o);
}

void CObject3D::Arc(float r, float t, int n) { ArchBand(this, r, r + t, t, n); }

void CObject3D::Arc1(float r1, float r2, float t, int n) { ArchBand(this, r1, r2, t, n); }

void CObject3D::Arc0(float r, float t, int n) {
  int64_t m = prim::CountOf(n);
  if (!prim::BeginCounted(this, 4 * m + 4, 8 * m + 4, n >= 1)) return;
  for (int l = 0; l <= n; l++) ArchRing(this, 4 * l, l, n, r, r + t, t);
  for (int sg = 0; sg < n; sg++) {
    int b = 4 * sg;
    Carre(8 * sg + 0, b, b + 4, b + 5, b + 1);
    Carre(8 * sg + 2, b + 3, b + 7, b + 6, b + 2);
    Carre(8 * sg + 4, b + 1, b + 5, b + 7, b + 3);
    Carre(8 * sg + 6, b + 2, b + 6, b + 4, b);
  }
  Carre(8 * n, 0, 1, 3, 2);
  Carre(8 * n + 2, 4 * n + 2, 4 * n + 3, 4 * n + 1, 4 * n);
  LiftArch(this, r, t);
  prim::Finish(this);
}

// ---- tunnels ----------------------------------------------------------------

// Places the tunnel's vertices for `vault` vault points at beta = k*pi/div:
// the profile at z = -l/2 (0..A-1) and +l/2 (A..2A-1), then four vertices per
// profile edge from 2A. Writes the edge faces from face `firstEdgeFace`.
// Returns the profile point count A.
static int TunnelBody(CObject3D* o, float w, float h, float l, int vault, int div, int firstEdgeFace) {
  int a = vault + 2;
  float hw = w * 0.5f, v = h * 0.5f - 0.9f * (h - hw), g = 0.45f * (h - hw) + hw;
  float zb = l * -0.5f, zf = l * 0.5f;
  auto profile = [&](int q) {
    if (q == 0) return Vec(hw, h * 0.5f, 0);
    if (q == a - 1) return Vec(-hw, h * 0.5f, 0);
    float b = (float)(q - 1) * PI / (float)div;
    return Vec(hw * cosf(b), v - hw * sinf(b), 0);
  };
  for (int q = 0; q < a; q++) {
    CVector p = profile(q);
    float u = (p.x + hw) / w, t = (p.y + g) / h;
    prim::Place(o, q, Vec(p.x, p.y, zb), u, t);
    prim::Place(o, a + q, Vec(p.x, p.y, zf), u, t);
  }
  static const float EDGE_UV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int q = 0; q < a; q++) {
    CVector p = profile(q), p1 = profile((q + 1) % a);
    int i = 2 * a + 4 * q;
    prim::Place(o, i, Vec(p.x, p.y, zb), EDGE_UV[0][0], EDGE_UV[0][1]);
    prim::Place(o, i + 1, Vec(p1.x, p1.y, zb), EDGE_UV[1][0], EDGE_UV[1][1]);
    prim::Place(o, i + 2, Vec(p1.x, p1.y, zf), EDGE_UV[2][0], EDGE_UV[2][1]);
    prim::Place(o, i + 3, Vec(p.x, p.y, zf), EDGE_UV[3][0], EDGE_UV[3][1]);
    o->Triangle(firstEdgeFace + 2 * q, i + 3, i + 2, i + 1);
    o->Triangle(firstEdgeFace + 2 * q + 1, i + 3, i + 1, i);
  }
  return a;
}

void CObject3D::Tunnel(float w, float h, float l, int n) {
  int64_t m = prim::CountOf(n);
  if (!prim::BeginCounted(this, 12 * m + 12, 8 * m + 4, n >= 0)) return;
  int a = TunnelBody(this, w, h, l, 2 * n, 2 * n - 1, 4 * n);
  for (int k = 0; k < n; k++) {
    Carre(4 * k, k, k + 1, 2 * n - k, 2 * n + 1 - k);
    Carre(4 * k + 2, a + 2 * n + 1 - k, a + 2 * n - k, a + 1 + k, a + k);
  }
  prim::Finish(this);
}

void CObject3D::Tunnel2(float w, float h, float l, int n) {
  // This tunnel keeps the name the object had.
  char name[MESH_NAME_SIZE];
  qor::str_copy(name, Name);
  int64_t m = prim::CountOf(n);
  bool sound = n == 1 || n >= 3;
  if (prim::BeginCounted(this, 6 * m + 6, 4 * m, sound)) {
    int a = TunnelBody(this, w, h, l, n - 1, n - 2, 2 * n - 2);
    for (int j = 1; j <= n - 1; j++) {
      Triangle(2 * (j - 1), 0, j, j + 1);
      Triangle(2 * (j - 1) + 1, a, a + j + 1, a + j);
    }
    prim::Finish(this);
  }
  qor::str_copy(Name, name);
}
