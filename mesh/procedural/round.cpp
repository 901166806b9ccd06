// Round shapes: spheres, dome, disk, cone, tubes, torus, arrow and bone.
#include <cmath>
#include <cstdlib>

#include "mesh/procedural/primitive.h"

using prim::Vec;

namespace {

// Vertex shade along the shape's axis: 0 at the bottom pole, 1 at the top.
float Shade(float h, float r) { return r != 0 ? 0.5f + h / (2.0f * r) : 0.5f; }

void SetGrey(CVertex& v, float s) {
  float g = s * s * s;
  v.SetDiffuse(g, g, g, 1);
}

void SetWhite(CVertex& v) { v.SetDiffuse(1, 1, 1, 1); }

// The two poles of the z spheres: south (0, 0, -r), north (0, 0, r).
void PlaceShadedPoles(CObject3D* o, float r) {
  prim::Place(o, 0, Vec(0, 0, -r), -1.5f, 0);
  o->Vertices[0].SetDiffuse(0, 0, 0, 1);
  prim::Place(o, 1, Vec(0, 0, r), 2.5f, 0);
  SetWhite(o->Vertices[1]);
}

// Rings of the seamed z spheres (OpenSphere, OpenSphereTri): ring i at the
// polar angle (i+1) pi / n, odd rings turned by half a segment when turn.
void PlaceSeamedRings(CObject3D* o, float r, int n, bool turn) {
  for (int i = 0; i <= n - 2; i++) {
    float phi = (float)(i + 1) * PI / (float)n;
    float rho = r * sinf(phi), z = -r * cosf(phi), s = Shade(z, r);
    float half = turn && (i & 1) ? 0.5f : 0.0f;
    for (int j = 0; j <= n; j++) {
      float t = prim::Segment((float)j + half, n);
      int k = 2 + i * (n + 1) + j;
      prim::Place(o, k, Vec(rho * cosf(t), rho * sinf(t), z), s, (float)j / (float)n);
      SetGrey(o->Vertices[k], s);
    }
  }
}

// Faces of the seamed z spheres, pointing inward; the odd bands of
// OpenSphereTri follow their turned ring with the other diagonal.
void SeamedSphereFaces(CObject3D* o, int n, bool turn) {
  auto R = [n](int i, int j) { return 2 + i * (n + 1) + j; };
  for (int i = 0; i <= n - 3; i++)
    for (int j = 0; j < n; j++) {
      int f = 2 * (i * n + j);
      if (turn && (i & 1)) {
        o->Triangle(f, R(i, j), R(i, j + 1), R(i + 1, j + 1));
        o->Triangle(f + 1, R(i, j), R(i + 1, j + 1), R(i + 1, j));
      } else {
        o->Triangle(f, R(i, j + 1), R(i + 1, j), R(i, j));
        o->Triangle(f + 1, R(i, j + 1), R(i + 1, j + 1), R(i + 1, j));
      }
    }
  int caps = 2 * n * (n - 2);
  for (int j = 0; j < n; j++) {
    o->Triangle(caps + j, 0, R(0, j + 1), R(0, j));
    o->Triangle(caps + n + j, 1, R(n - 2, j), R(n - 2, j + 1));
  }
}

void SeamedSphere(CObject3D* o, float r, int n, bool turn) {
  const int64_t N = prim::CountOf(n);
  if (!prim::BeginCounted(o, N * N + 1, 2 * N * (N - 1), n >= 2)) return;
  PlaceShadedPoles(o, r);
  PlaceSeamedRings(o, r, n, turn);
  SeamedSphereFaces(o, n, turn);
  prim::Finish(o);
}

// u of the white spheres: j / n, or there and back over the ring with flag.
float RingU(int j, int n, int flag) {
  if (flag == 0) return (float)j / (float)n;
  int d = n / 2;
  return j < d ? (float)j / (float)d : 1.0f - (float)(j - d) / (float)d;
}

// v of the white spheres from the height on the axis.
float HeightV(float h, float r) { return asinf(h / r) * 0.31830987f + 0.5f; }

// The horn's rings: radius, height and v of ring b as factors of r1, r2, h.
struct HornRing {
  float k1, k2, kh, v;
};
const HornRing HORN[4] = {
    {1.0f, 0.0f, 0.5f, 0.0f},
    {0.7f, 0.3f, -0.100000024f, 0.6f},
    {0.5f, 0.5f, -0.3f, 0.8f},
    {0.0f, 1.5f, -0.5f, 1.0f},
};

bool Horn(CObject3D* o, float h, float r1, float r2, int n) {
  if (!prim::BeginCounted(o, 4 * (int64_t)n + 4, 6 * (int64_t)n, n >= 1)) return false;
  auto R = [n](int b, int k) { return b * (n + 1) + k; };
  for (int b = 0; b < 4; b++) {
    const HornRing& g = HORN[b];
    float rho = g.k1 * r1 + g.k2 * r2, z = g.kh * h;
    for (int k = 0; k < n; k++) {
      float t = prim::Segment((float)k, n), rk = rho;
      // A three-sided horn gets a ragged bell.
      if (b == 3 && n == 3) rk = r2 * (1.0f + (float)(rand() % 15) * 0.033333335f);
      prim::Place(o, R(b, k), Vec(rk * cosf(t), rk * sinf(t), z), (float)k / (float)n, g.v);
    }
    o->Vertices[R(b, n)] = o->Vertices[R(b, 0)];
  }
  for (int b = 0; b < 3; b++)
    for (int k = 0; k < n; k++) o->Carre(2 * n * b + 2 * k, R(b, k), R(b, k + 1), R(b + 1, k + 1), R(b + 1, k));
  return true;
}

// The open tube from r1 at +h/2 to r2 at -h/2; seams repeat the ring's
// first vertex with its texture.
bool Tube(CObject3D* o, float h, float r1, float r2, int n) {
  if (!prim::BeginCounted(o, 2 * (int64_t)n + 2, 2 * (int64_t)n, n >= 1)) return false;
  for (int k = 0; k < n; k++) {
    float t = prim::Segment((float)k, n), c = cosf(t), s = sinf(t), u = (float)k / (float)n;
    prim::Place(o, k, Vec(r1 * c, r1 * s, h * 0.5f), u, 0);
    prim::Place(o, n + 1 + k, Vec(r2 * c, r2 * s, h * -0.5f), u, 1);
  }
  o->Vertices[n] = o->Vertices[0];
  o->Vertices[2 * n + 1] = o->Vertices[n + 1];
  for (int i = 0; i < n; i++) o->Carre(2 * i, i, i + 1, n + i + 2, n + i + 1);
  return true;
}

// The side quads and cap rings of Cylindre2 and Cylindre2pair, from vertex
// base on: quad k owns base + 4k..4k+3, the caps follow at base + 4n and
// base + 5n.
void PlaceCapsAndSides(CObject3D* o, int base, float h, float r, int n) {
  static const float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  float top = h * 0.5f, bottom = h * -0.5f;
  for (int k = 0; k < n; k++) {
    float t0 = prim::Segment((float)k, n), t1 = prim::Segment((float)(k + 1), n);
    const float corner[4][2] = {{t0, top}, {t1, top}, {t1, bottom}, {t0, bottom}};
    for (int c = 0; c < 4; c++) {
      float t = corner[c][0];
      prim::Place(o, base + 4 * k + c, Vec(r * cosf(t), corner[c][1], r * sinf(t)), UV[c][0], UV[c][1]);
    }
    float c = cosf(t0), s = sinf(t0);
    prim::Place(o, base + 4 * n + k, Vec(r * c, top, r * s), 0.5f + 0.5f * c, 0.5f + 0.5f * s);
    prim::Place(o, base + 5 * n + k, Vec(r * c, bottom, r * s), 0.5f + 0.5f * c, 0.5f + 0.5f * s);
  }
  for (int k = 0; k < n; k++) {
    int a = base + 4 * k;
    o->Triangle(2 * k, a, a + 1, a + 2);
    o->Triangle(2 * k + 1, a, a + 2, a + 3);
  }
}

}  // namespace

// ---- spheres ----------------------------------------------------------------

void CObject3D::Sphere(float r, int n) {
  // A count of 0 still gives the two poles.
  const int64_t N = prim::CountOf(n);
  if (!prim::BeginCounted(this, N * (N - 1) + 2, 2 * N * (N - 1), n >= 2 || n == 0)) return;
  auto R = [n](int i, int j) { return 2 + i * n + j; };
  PlaceShadedPoles(this, r);
  for (int i = 0; i <= n - 2; i++) {
    float phi = (float)(i + 1) * PI / (float)n;
    float rho = r * sinf(phi), z = -r * cosf(phi), s = Shade(z, r);
    for (int j = 0; j < n; j++) {
      float t = prim::Segment((float)j, n);
      prim::Place(this, R(i, j), Vec(rho * cosf(t), rho * sinf(t), z), s, (float)j / (float)n);
      SetGrey(Vertices[R(i, j)], s);
    }
  }
  for (int i = 0; i <= n - 3; i++)
    for (int j = 0; j < n; j++) {
      int jp = (j + 1) % n, f = 2 * (i * n + j);
      Triangle(f, R(i, jp), R(i, j), R(i + 1, j));
      Triangle(f + 1, R(i, jp), R(i + 1, j), R(i + 1, jp));
    }
  int caps = 2 * n * (n - 2);
  for (int j = 0; j < n; j++) {
    int jp = (j + 1) % n;
    Triangle(caps + j, 0, R(0, j), R(0, jp));
    Triangle(caps + n + j, 1, R(n - 2, jp), R(n - 2, j));
  }
  prim::Finish(this);
}

void CObject3D::OpenSphere(float r, int n) { SeamedSphere(this, r, n, false); }

void CObject3D::OpenSphereTri(float r, int n) { SeamedSphere(this, r, n, true); }

void CObject3D::OpenSphere2(float r, int n, int flag) {
  const int64_t N = prim::CountOf(n);
  if (!prim::BeginCounted(this, N * N + 1, 2 * N * (N - 1), n >= 3)) return;
  prim::Place(this, 0, Vec(0, 0, -r), 0, 0);
  prim::Place(this, 1, Vec(0, 0, r), 0, 0);
  SetWhite(Vertices[0]);
  SetWhite(Vertices[1]);
  // Odd vertices of every ring sit a quarter segment further round.
  float shift = PI / (float)(2 * n);
  for (int i = 0; i <= n - 2; i++) {
    float phi = (float)i * PI / (float)(n - 2);
    float rho = r * sinf(phi), z = -r * cosf(phi), v = HeightV(z, r);
    for (int j = 0; j <= n; j++) {
      float t = prim::Segment((float)j, n) + (j & 1 ? shift : 0.0f);
      int k = 2 + i * (n + 1) + j;
      prim::Place(this, k, Vec(rho * cosf(t), rho * sinf(t), z), RingU(j, n, flag), v);
      SetWhite(Vertices[k]);
    }
  }
  SeamedSphereFaces(this, n, false);
  prim::FinishSmooth(this);
}

void CObject3D::OpenSphere3(float r, int n, int flag) {
  const int64_t N = prim::CountOf(n);
  if (!prim::BeginCounted(this, N * (N + 1), 2 * N * (N - 1), n >= 2)) return;
  auto R = [n](int i, int j) { return i * (n + 1) + j; };
  for (int i = 0; i < n; i++) {
    float phi = (float)i * PI / (float)(n - 1);
    float rho = r * sinf(phi), y = -r * cosf(phi), v = HeightV(y, r);
    for (int j = 0; j <= n; j++) {
      float t = prim::Segment((float)j, n);
      prim::Place(this, R(i, j), Vec(rho * cosf(t), y, rho * sinf(t)), RingU(j, n, flag), v);
      SetWhite(Vertices[R(i, j)]);
    }
  }
  for (int i = 0; i <= n - 2; i++)
    for (int j = 0; j < n; j++) {
      int f = 2 * (i * n + j);
      Triangle(f, R(i, j + 1), R(i, j), R(i + 1, j));
      Triangle(f + 1, R(i, j + 1), R(i + 1, j), R(i + 1, j + 1));
    }
  prim::FinishSmooth(this);
}

void CObject3D::Dome(float r, int n) {
  int k = n / 2;
  // A count of 0 still gives the pole.
  bool sound = n >= 2 || n == 0;
  const int64_t N = prim::CountOf(n), K = N / 2;
  if (!prim::BeginCounted(this, K * (N + 1) + 1, N + 2 * N * (K - 1), sound)) return;
  auto R = [n](int i, int j) { return 1 + i * (n + 1) + j; };
  prim::Place(this, 0, Vec(0, -r, 0), -1.5f, 0);
  Vertices[0].SetDiffuse(0, 0, 0, 1);
  for (int i = 0; i < k; i++) {
    float phi = (float)i * (HALF_PI / (float)k);
    float rho = r * cosf(phi), y = -r * sinf(phi), s = Shade(y, r);
    float half = (i & 1) ? 0.5f : 0.0f;
    for (int j = 0; j <= n; j++) {
      float t = prim::Segment((float)j + half, n);
      prim::Place(this, R(i, j), Vec(rho * cosf(t), y, rho * sinf(t)), s, (float)j / (float)n);
      SetGrey(Vertices[R(i, j)], s);
    }
  }
  for (int i = 0; i <= k - 2; i++)
    for (int j = 0; j < n; j++) {
      int f = 2 * n * i + 2 * j;
      if (i & 1) {
        Triangle(f, R(i, j), R(i, j + 1), R(i + 1, j + 1));
        Triangle(f + 1, R(i, j), R(i + 1, j + 1), R(i + 1, j));
      } else {
        Triangle(f, R(i, j + 1), R(i + 1, j), R(i, j));
        Triangle(f + 1, R(i, j + 1), R(i + 1, j + 1), R(i + 1, j));
      }
    }
  for (int j = 0; j < n && k >= 1; j++) Triangle(2 * n * (k - 1) + j, 0, R(k - 1, j), R(k - 1, j + 1));
  prim::Finish(this);
}

// ---- flat and pointed -------------------------------------------------------

void CObject3D::Disk(float r, int n, int m) {
  const int64_t N = prim::CountOf(n), M = prim::CountOf(m);
  if (!prim::BeginCounted(this, (N + 1) * (M + 1), 2 * N * M, n >= 1 && m >= 1)) return;
  for (int i = 0; i <= m; i++) {
    float rho = r * (1.0f / (float)m) * (float)i;
    for (int j = 0; j <= n; j++) {
      float t = prim::Segment((float)j, n);
      // u divides the sector by the ring count, so it exceeds 1 when n > m.
      prim::Place(this, i * (n + 1) + j, Vec(rho * cosf(t), 0, rho * sinf(t)), (float)j / (float)m,
                  (float)i / (float)m);
    }
  }
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) {
      int a = i * (n + 1) + j;
      Carre(2 * (i * n + j), a, a + 1, a + n + 2, a + n + 1);
    }
  prim::Finish(this);
}

void CObject3D::Cone(float h, float r, int n) {
  // A count of 0 still gives the apex and the base centre.
  if (!prim::BeginCounted(this, 2 * (int64_t)n + 2, 2 * (int64_t)n, n >= 0)) return;
  Vertices[0].Stok = Vec(0, h * -0.5f, 0);
  Vertices[1].Stok = Vec(0, h * 0.5f, 0);
  for (int k = 0; k < n; k++) {
    float t = prim::Segment((float)k, n);
    CVector p = Vec(r * cosf(t), h * 0.5f, r * sinf(t));
    Vertices[2 + k].Stok = p;
    Vertices[n + 2 + k].Stok = p;
  }
  for (int k = 0; k < n; k++) {
    int kp = (k + 1) % n;
    Triangle(k, 0, 2 + kp, 2 + k);
    Triangle(n + k, 1, n + 2 + k, n + 2 + kp);
  }
  prim::Finish(this);
}

void CObject3D::Arrow(float L, float r, int n) {
  if (!prim::BeginCounted(this, 4 * (int64_t)n + 1, 8 * (int64_t)n - 2, n >= 2)) return;
  auto A = [](int k) { return 1 + k; };
  auto B = [n](int k) { return n + 1 + k; };
  auto S = [n](int k) { return 2 * n + 1 + k; };
  auto H = [n](int k) { return 3 * n + 1 + k; };
  Vertices[0].Stok = Vec(0, 0, L);
  SetWhite(Vertices[0]);
  for (int k = 0; k < n; k++) {
    float t = prim::Segment((float)k, n), c = cosf(t), s = sinf(t);
    Vertices[A(k)].Stok = Vertices[B(k)].Stok = Vec(r * c, r * s, 0);
    Vertices[S(k)].Stok = Vec(r * c, r * s, 0.8f * L);
    Vertices[H(k)].Stok = Vec(2 * r * c, 2 * r * s, 0.8f * L);
    SetWhite(Vertices[A(k)]);
    SetWhite(Vertices[B(k)]);
    SetWhite(Vertices[S(k)]);
    Vertices[H(k)].SetDiffuse(0.75f, 0.75f, 0.75f, 1);
  }
  // The bands write their quad's texture into the vertices, band after band.
  for (int k = 0; k < n; k++) {
    int kp = (k + 1) % n;
    Triangle(k, H(k), 0, H(kp));
    Carre2(n + 2 * k, A(k), B(k), B(kp), A(kp));
    Carre2(3 * n + 2 * k, B(k), S(k), S(kp), B(kp));
    Carre2(5 * n + 2 * k, S(k), H(k), H(kp), S(kp));
  }
  for (int m = 2; m <= n - 1; m++) Triangle(7 * n + m - 2, A(0), A(m - 1), A(m));
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    f.tag = 0;
    f.nT = 0;
    f.flag = 0;
    f.nL = 0;
  }
  SetFaces();
  CalculateNormals(-1);
}

void CObject3D::Bone(float s) {
  prim::Begin(this, 6, 8, "OBJ");
  const CVector p[6] = {Vec(0, 0, -s),          Vec(0, 0, s),          Vec(-s / 2, -s / 2, 0),
                        Vec(s / 2, -s / 2, 0), Vec(s / 2, s / 2, 0), Vec(-s / 2, s / 2, 0)};
  static const int F[8][3] = {{0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 2},
                              {1, 2, 5}, {1, 3, 2}, {1, 4, 3}, {1, 5, 4}};
  for (int k = 0; k < 6; k++) Vertices[k].Stok = p[k];
  for (int i = 0; i < 8; i++) Triangle(i, F[i][0], F[i][1], F[i][2]);
  prim::Finish(this);
}

// ---- tubes and cylinders ----------------------------------------------------

void CObject3D::Cylindre(float h, float r, int n) {
  if (!prim::BeginCounted(this, 4 * (int64_t)n + 6, 4 * (int64_t)n, n >= 1)) return;
  float top = h * 0.5f, bottom = h * -0.5f;
  prim::Place(this, 0, Vec(0, 0, top), 0.5f, 0.5f);
  prim::Place(this, 1, Vec(0, 0, bottom), 0.5f, 0.5f);
  for (int k = 0; k <= n; k++) {
    float t = prim::Segment((float)k, n), c = cosf(t), s = sinf(t), u = (float)k / (float)n;
    float cu = 0.5f + 0.5f * c, cv = 0.5f + 0.5f * s;
    prim::Place(this, 2 + k, Vec(r * c, r * s, top), cu, cv);
    prim::Place(this, n + 3 + k, Vec(r * c, r * s, top), u, 0);
    prim::Place(this, 2 * n + 4 + k, Vec(r * c, r * s, bottom), u, 1);
    prim::Place(this, 3 * n + 5 + k, Vec(r * c, r * s, bottom), cu, cv);
  }
  for (int i = 0; i < n; i++) {
    int ip = (i + 1) % n;
    Triangle(i, 0, 2 + ip, 2 + i);
    Triangle(n + i, 1, 3 * n + 5 + i, 3 * n + 5 + ip);
    Carre(2 * n + 2 * i, n + 3 + i, n + 4 + i, 2 * n + 5 + i, 2 * n + 4 + i);
  }
  prim::Finish(this);
}

void CObject3D::Cylindre2(float h, float r, int n) {
  if (!prim::BeginCounted(this, 6 * (int64_t)n, 4 * (int64_t)n - 4, n >= 2)) return;
  PlaceCapsAndSides(this, 0, h, r, n);
  // The caps are fans around their ring's first vertex.
  for (int j = 0; j <= n - 3; j++) {
    Triangle(2 * n + j, 4 * n, 4 * n + j + 2, 4 * n + j + 1);
    Triangle(3 * n - 2 + j, 5 * n, 5 * n + j + 1, 5 * n + j + 2);
  }
  prim::Finish(this);
}

void CObject3D::Cylindre2pair(float h, float r, int n) {
  // A count of 0 still gives the two centres.
  if (!prim::BeginCounted(this, 6 * (int64_t)n + 2, 4 * (int64_t)n, n >= 0)) return;
  Vertices[0].Stok = Vec(0, h * 0.5f, 0);
  Vertices[1].Stok = Vec(0, h * -0.5f, 0);
  // The side quads start at vertex 2 but their faces at face 0.
  PlaceCapsAndSides(this, 2, h, r, n);
  for (int w = 1; w <= n; w++) {
    int f = 2 * n + 2 * (w - 1);
    Triangle(f, 0, 4 * n + 2 + w % n, 4 * n + 1 + w);
    Triangle(f + 1, 1, 5 * n + 1 + w, 5 * n + 2 + w % n);
  }
  prim::Finish(this);
  // Seen from inside, the texture reads mirrored unless both axes turn.
  InvertYMap();
  InvertXMap();
}

void CObject3D::Cylindre3(float h, float r1, float r2, int n) {
  if (Tube(this, h, r1, r2, n)) prim::Finish(this);
}

void CObject3D::Cylindre3void(float h, float r1, float r2, int n) { Tube(this, h, r1, r2, n); }

void CObject3D::CorDeChasse(float h, float r1, float r2, int n) {
  if (Horn(this, h, r1, r2, n)) prim::Finish(this);
}

void CObject3D::CorDeChassevoid(float h, float r1, float r2, int n) { Horn(this, h, r1, r2, n); }

// ---- torus ------------------------------------------------------------------

void CObject3D::Tore(float R, float r, int n) {
  const int64_t N = prim::CountOf(n), d = 3 * N / 2;
  if (!prim::BeginCounted(this, N * d, 2 * N * d, n >= 1)) return;
  int steps = (int)d;
  auto V = [n, steps](int i, int j) { return (i % steps) * n + j % n; };
  for (int i = 0; i < steps; i++) {
    float phi = (float)i * (TWO_PI / (float)steps);
    for (int j = 0; j < n; j++) {
      float psi = (float)j * (TWO_PI / (float)n), rho = R + r * cosf(psi);
      prim::Place(this, V(i, j), Vec(rho * cosf(phi), r * sinf(psi), rho * sinf(phi)),
                  (float)i / (float)steps, (float)j / (float)n);
      SetWhite(Vertices[V(i, j)]);
    }
  }
  for (int i = 0; i < steps; i++)
    for (int j = 0; j < n; j++) Carre(2 * (i * n + j), V(i, j), V(i, j + 1), V(i + 1, j + 1), V(i + 1, j));
  prim::Finish(this);
}
