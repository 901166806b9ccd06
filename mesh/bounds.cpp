#include "mesh/bounds.h"

#include <cmath>

#include "mesh/object3d.h"


namespace {

struct BoxSearch {
  CVector lo, hi;
  explicit BoxSearch(float start = 1e7f) : lo(CVector{start, start, start}), hi(CVector{-start, -start, -start}) {}
  void Add(const CVector& p) {
    if (p.x < lo.x) lo.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
  }
};

BoxSearch StokBox(const CObject3D* o, float start = 1e7f) {
  BoxSearch b(start);
  for (int i = 0; i < o->nVertices; i++) b.Add(o->Vertices[i].Stok);
  return b;
}

BoxSearch CalcBox(const CObject3D* o, float start = 1e7f) {
  BoxSearch b(start);
  for (int i = 0; i < o->nVertices; i++) b.Add(o->Vertices[i].Calc);
  return b;
}

template <class Get>
CVector Mean(const CObject3D* o, Get get) {
  CVector s = CVector{0, 0, 0};
  for (int i = 0; i < o->nVertices; i++) s += get(o->Vertices[i]);
  float k = 1.0f / (float)o->nVertices;
  return s * k;
}

// Moves every vertex and key position by -k unless k is not a number.
CVector Recentre(CObject3D* o, const CVector& k) {
  o->Modified = 1;
  if (k.nanish()) return CVector{0, 0, 0};
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok - k;
  for (int n = 0; n < o->nKeys; n++)
    for (int i = 0; o->Keys[n] && i < o->nVertices; i++) o->Keys[n][i].Stok = o->Keys[n][i].Stok - k;
  return k;
}

}  // namespace

void CObject3D::Bounds() {
  BoxSearch b = StokBox(this);
  Mini = b.lo;
  Maxi = b.hi;
}

void Box(CObject3D* o, CVector& mini, CVector& maxi) {
  o->awake();
  BoxSearch b = StokBox(o);
  mini = b.lo;
  maxi = b.hi;
}

MeshBox StoredBox(const CObject3D* o, float start) {
  const BoxSearch b = StokBox(o, start);
  return {b.lo, b.hi};
}

MeshBox CalculatedBox(const CObject3D* o, float start) {
  const BoxSearch b = CalcBox(o, start);
  return {b.lo, b.hi};
}

void SetAxisBox(CObject3D* o, const MeshBox& b) {
  o->XMin = b.lo.x;
  o->YMin = b.lo.y;
  o->ZMin = b.lo.z;
  o->XMax = b.hi.x;
  o->YMax = b.hi.y;
  o->ZMax = b.hi.z;
}

void WorldBox(CObject3D* o) {
  o->Calculate();
  SetAxisBox(o, CalculatedBox(o, 1e7f));
}

void BoxCalc(CObject3D* o, CVector& mini, CVector& maxi) {
  o->awake();
  o->Calculate();
  BoxSearch b = CalcBox(o);
  mini = b.lo;
  maxi = b.hi;
}

void BoxCalcSel(CObject3D* o, CVector& mini, CVector& maxi) {
  o->Calculate();
  BoxSearch b;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Fixed != 0) b.Add(o->Vertices[i].Calc);
  mini = b.lo;
  maxi = b.hi;
}

CVector CObject3D::BoundingCenter() {
  BoxSearch b = StokBox(this);
  return (b.lo + b.hi) * 0.5f;
}

CVector CObject3D::Center() { return Mean(this, [](const CVertex& v) { return v.Stok; }); }
CVector CObject3D::CenterCalc() { return Mean(this, [](const CVertex& v) { return v.Calc; }); }

CVector CObject3D::BoundingCentered() {
  Modified = 1;
  return Recentre(this, BoundingCenter());
}

CVector CObject3D::BoundingCenteredCoo() {
  CVector k = BoundingCenter();
  CVector r = Recentre(this, k);
  if (!k.nanish()) Coo = k;
  return r;
}

CVector CObject3D::Centered() { return Recentre(this, Center()); }

CVector CObject3D::CenteredVertical(bool up) {
  CVector k = Center();
  k.y = up ? Yup() : Ydown();
  return Recentre(this, k);
}

void CObject3D::GravityCenter() {
  CVector s = CVector{0, 0, 0};
  float mass = 0;
  for (int i = 0; i < nVertices; i++) {
    s += Vertices[i].Stok * Vertices[i].Mass;
    mass += Vertices[i].Mass;
  }
  // Massless meshes (masses never computed) stay where they are.
  if (!(mass != 0) || !std::isfinite(mass)) return;
  CVector k = s * (1.0f / mass);
  if (k.nanish()) return;
  for (int i = 0; i < nVertices; i++) Vertices[i].Stok = Vertices[i].Stok - k;
}

float CObject3D::Bounding(int axis) {
  if (axis < 0 || axis > 2) return -1;
  BoxSearch b = StokBox(this);
  return axis == 0 ? b.hi.x - b.lo.x : axis == 1 ? b.hi.y - b.lo.y : b.hi.z - b.lo.z;
}

float CObject3D::Yup() {
  float y = 1e6f;
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].Stok.y < y) y = Vertices[i].Stok.y;
  return y;
}

float CObject3D::Ydown() {
  float y = -1e6f;
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].Stok.y > y) y = Vertices[i].Stok.y;
  return y;
}

float CObject3D::CalculateRadius() {
  float r2 = 0;
  for (int i = 0; i < nVertices; i++) {
    float d = Vertices[i].Stok.NormeCarree();
    if (d > r2) r2 = d;
  }
  return std::sqrt(r2);
}

float CObject3D::CalculatePlanarRadius() {
  float r2 = 0;
  for (int i = 0; i < nVertices; i++) {
    const CVector& p = Vertices[i].Stok;
    float d = p.x * p.x + p.z * p.z;
    if (d > r2) r2 = d;
  }
  return std::sqrt(r2);
}

float CObject3D::CalculateOptimalRadius() {
  BoxSearch b = StokBox(this);
  OptMini = b.lo;
  OptMaxi = b.hi;
  OptCenter = (OptMini + OptMaxi) * 0.5f;
  return (OptMaxi - OptCenter).Norme();
}

float CObject3D::CalculateMinimalRadius() {
  float r = 16777216.0f;
  for (int i = 0; i < nFaces; i++) {
    float d = std::fabs(dot(Vertices[Faces[i].n0].Stok, Faces[i].Norm));
    if (d < r) r = d;
  }
  return r;
}

float CObject3D::OptimizedOcc() {
  OccCenter = Center();
  float r2 = 0;
  for (int i = 0; i < nVertices; i++) {
    float d = (Vertices[i].Stok - OccCenter).NormeCarree();
    if (d > r2) r2 = d;
  }
  OccRadius = std::sqrt(r2);
  return OccRadius;
}

float CObject3D::CalculateVolum() {
  BoxSearch b = StokBox(this);
  return (b.hi.x - b.lo.x) * (b.hi.y - b.lo.y) * (b.hi.z - b.lo.z);
}

// ---- edge lengths ------------------------------------------------------------

template <class Fn>
static void EachEdge(const CObject3D* o, Fn fn) {
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    fn((f.v1->Stok - f.v0->Stok).NormeCarree());
    fn((f.v2->Stok - f.v1->Stok).NormeCarree());
    fn((f.v0->Stok - f.v2->Stok).NormeCarree());
  }
}

float CObject3D::CalculateAverageFaceLength() {
  if (nFaces == 0) return 0;
  double sum = 0;
  EachEdge(this, [&](float d2) { sum += std::sqrt(d2); });
  return (float)(sum / (3.0 * nFaces));
}

static float ShortestEdge(const CObject3D* o, float start2) {
  float m = start2;
  EachEdge(o, [&](float d2) {
    if (d2 < m) m = d2;
  });
  return std::sqrt(m);
}

float CObject3D::CalculateShortestFaceLength() { return ShortestEdge(this, 10000000.0f); }
float CObject3D::MinimalDistance() { return ShortestEdge(this, 100000.0f); }

float CObject3D::CalculateLargestFaceLength() {
  float m = 0;
  EachEdge(this, [&](float d2) {
    if (d2 > m) m = d2;
  });
  return std::sqrt(m);
}

float CObject3D::MaximalDistance() { return CalculateLargestFaceLength(); }

void CObject3D::CalculateVertexMasses() {
  for (int i = 0; i < nVertices; i++) Vertices[i].Mass = 0;
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    float e0 = (f.v1->Stok - f.v0->Stok).Norme();
    float e1 = (f.v2->Stok - f.v1->Stok).Norme();
    float e2 = (f.v0->Stok - f.v2->Stok).Norme();
    f.v0->Mass += e0 + e2;
    f.v1->Mass += e0 + e1;
    f.v2->Mass += e1 + e2;
  }
  CalculateNormals(-1);
}

// ---- sphere partition ------------------------------------------------------

static int Clamp14(float v) {
  if (!(v >= 1)) return 1;
  return v > 4 ? 4 : (int)v;
}

// Cell coordinate along one axis; a flat axis puts everything in cell 0.
static int PartitionCoord(float c, float lo, float d, int n) {
  float f = d > 0 ? (c - lo) * (float)(n - 1) / d : 0.0f;
  int i = f >= 0 ? (f < 3 ? (int)f : 3) : 0;
  return i;
}

SpherePartition* CObject3D::CreateSpherePartition(int n) {
  SpherePartition* sp = new SpherePartition;
  BoxSearch b = StokBox(this);
  CVector d = b.hi - b.lo;
  float L = std::fmax(d.x, std::fmax(d.y, d.z));
  if (L > 0 && n > 0) {
    float s = 1.0f / (L / (float)n);
    sp->nx = Clamp14(s * d.x);
    sp->ny = Clamp14(s * d.y);
    sp->nz = Clamp14(s * d.z);
  } else {
    sp->nx = sp->ny = sp->nz = 1;
  }
  int m = std::max(sp->nx, std::max(sp->ny, sp->nz));
  float E = (sp->nz > sp->nx && sp->nz > sp->ny) ? d.z : (sp->nx >= sp->ny ? d.x : d.y);
  float radius = 2 * E / (float)m;
  for (auto& c : sp->cells) {
    c.used = 0;
    c.radius = 0;
    c.center = CVector{0, 0, 0};
  }
  for (int k = 0; k < sp->nz; k++)
    for (int j = 0; j < sp->ny; j++)
      for (int i = 0; i < sp->nx; i++) {
        SpherePartitionCell& c = sp->cells[i + 4 * j + 16 * k];
        c.center = CVector{b.lo.x + (i + 0.5f) * d.x / sp->nx, b.lo.y + (j + 0.5f) * d.y / sp->ny, b.lo.z + (k + 0.5f) * d.z / sp->nz};
        c.radius = radius;
        c.used = 1;
      }
  for (int v = 0; v < nVertices; v++) {
    const CVector& p = Vertices[v].Stok;
    int ix = PartitionCoord(p.x, b.lo.x, d.x, sp->nx);
    int iy = PartitionCoord(p.y, b.lo.y, d.y, sp->ny);
    int iz = PartitionCoord(p.z, b.lo.z, d.z, sp->nz);
    Vertices[v].mark = (short)(ix + 4 * iy + 16 * iz);
  }
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    int c0 = f.v0->mark, c1 = f.v1->mark, c2 = f.v2->mark;
    f.cell = (uint8_t)((c2 == c0 || c2 == c1) ? c2 : (c0 == c1 ? c1 : c0));
  }
  return sp;
}

// ---- world box tests ---------------------------------------------------------

static BoxSearch WorldBox(const CObject3D* o, const CMatrix& M) {
  BoxSearch w;
  for (int c = 0; c < 8; c++) {
    CVector p = CVector{c & 1 ? o->Maxi.x : o->Mini.x, c & 2 ? o->Maxi.y : o->Mini.y, c & 4 ? o->Maxi.z : o->Mini.z};
    w.Add(p * M);
  }
  return w;
}

static CMatrix OwnPlacement(const CObject3D* o) {
  CMatrix m;
  m.Id();
  m.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  m.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  return m;
}

bool CObject3D::InsideBounds(const CVector& p, float r, const CMatrix& M) {
  BoxSearch w = WorldBox(this, M);
  return p.x + r >= w.lo.x && p.x - r <= w.hi.x && p.y + r >= w.lo.y && p.y - r <= w.hi.y && p.z + r >= w.lo.z &&
         p.z - r <= w.hi.z;
}

bool CObject3D::InsideBounds(const CVector& p, float r) { return InsideBounds(p, r, OwnPlacement(this)); }

bool CObject3D::InsideBounds(const CVector& p, const CMatrix& M) { return InsideBounds(p, 0.0f, M); }

bool CObject3D::InsideBounds(const CVector& p) { return InsideBounds(p, 0.0f, OwnPlacement(this)); }

bool CObject3D::InsideBounds(const CVector& a, const CVector& b, const CVector& e, const CMatrix& M) {
  BoxSearch w = WorldBox(this, M);
  auto strictly = [&](const CVector& p) {
    return w.lo.x < p.x && p.x < w.hi.x && w.lo.y < p.y && p.y < w.hi.y && w.lo.z < p.z && p.z < w.hi.z;
  };
  if (strictly(a) || strictly(b) || strictly(e)) return true;
  const float A[3] = {a.x, a.y, a.z}, B[3] = {b.x, b.y, b.z};
  const float lo[3] = {w.lo.x, w.lo.y, w.lo.z}, hi[3] = {w.hi.x, w.hi.y, w.hi.z};
  for (int i = 0; i < 3; i++)
    if ((A[i] > hi[i] && B[i] < lo[i]) || (B[i] > hi[i] && A[i] < lo[i])) return true;
  return false;
}

bool CObject3D::InsideBounds(const CVector& a, const CVector& b, const CVector& e) {
  return InsideBounds(a, b, e, OwnPlacement(this));
}
