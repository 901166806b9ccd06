#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/grid.h"
#include "mesh/object3d.h"


static CMatrix Placement(const CVector& rot, const CVector& coo) {
  CMatrix m;
  m.Id();
  m.RotationDegre(rot.x, rot.y, rot.z);
  m.Translation(coo.x, coo.y, coo.z);
  return m;
}

CMatrix CObject3D::PlacementMatrix() const { return Placement(Rot, Coo); }

void CObject3D::Calculate() {
  CMatrix m = Placement(Rot, Coo);
  Calculate(&m, &m);
}

void CObject3D::Calculate(const CMatrix* M_, const CMatrix* MR_) {
  const CMatrix& m = *M_;
  const CMatrix& r = *MR_;
  // A calculated position that moves makes the face tree stale; one that
  // comes out as it was (a still object placed again) does not.
  bool moved = false;
  for (int i = 0; i < nVertices; i++) {
    CVertex& v = Vertices[i];
    const CVector c = v.Stok * m;
    moved |= !(c.x == v.Calc.x && c.y == v.Calc.y && c.z == v.Calc.z);
    v.Calc = c;
    v.NormCalc = Rotated(v.Norm, r);
  }
  for (int i = 0; i < nFaces; i++) Faces[i].NormCalc = Rotated(Faces[i].Norm, r);
  if (moved) Modified.Touch();
}

void CObject3D::Apply(const CMatrix& M_, const CMatrix& MR_) {
  const CMatrix& m = M_;
  const CMatrix& r = MR_;
  for (int i = 0; i < nVertices; i++) {
    CVertex& v = Vertices[i];
    v.Stok = v.Stok * m;
    v.Norm = Rotated(v.Norm, r);
  }
  for (int k = 0; k < nKeys; k++)
    for (int i = 0; Keys[k] && i < nVertices; i++) {
      CShortVertex& v = Keys[k][i];
      v.Stok = v.Stok * m;
      v.Norm = Rotated(v.Norm, r);
    }
  for (int i = 0; i < nFaces; i++) Faces[i].Norm = Rotated(Faces[i].Norm, r);
  Modified = 1;
}

void CObject3D::Set() {
  Modified = 1;
  if (Coo.nanish()) return;
  CMatrix m = Placement(Rot, Coo);
  Apply(m, m);
}

void ScaleObj(CObject3D* o, float s) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok * s;
}

void CObject3D::Scaling(float sx, float sy, float sz) {
  for (int i = 0; i < nVertices; i++) {
    CVector& p = Vertices[i].Stok;
    p.x *= sx;
    p.y *= sy;
    p.z *= sz;
  }
}

void CObject3D::Rotation(float rx, float ry, float rz) {
  CMatrix m;
  m.Id();
  m.RotationDegre(rx, ry, rz);
  for (int i = 0; i < nVertices; i++) Vertices[i].Stok = Vertices[i].Stok * m;
}

void CObject3D::InverseOrientation(int flipNormals) {
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    int t = f.n1;
    f.n1 = f.n2;
    f.n2 = t;
    if (flipNormals) f.Norm = CVector{-f.Norm.x, -f.Norm.y, -f.Norm.z};
  }
  SetFaces();
  if (flipNormals)
    for (int i = 0; i < nVertices; i++) {
      CVector& n = Vertices[i].Norm;
      n = CVector{-n.x, -n.y, -n.z};
    }
}

static bool ApartOnAxis(float aMin, float aMax, float bMin, float bMax) {
  return (bMin <= aMin - 0.1f || bMin >= aMax + 0.1f) && (aMin <= bMin - 0.1f || aMin >= bMax + 0.1f);
}

bool CObject3D::Linked(const CObject3D* o) const {
  if (ApartOnAxis(XMin, XMax, o->XMin, o->XMax) && ApartOnAxis(YMin, YMax, o->YMin, o->YMax) &&
      ApartOnAxis(ZMin, ZMax, o->ZMin, o->ZMax))
    return false;
  for (int i = 0; i < nVertices; i++)
    for (int j = 0; j < o->nVertices; j++) {
      float d = (Vertices[i].Calc - o->Vertices[j].Calc).Norme();
      if (!(d >= 0.1f)) return true;
    }
  return false;
}

bool CObject3D::EdgeConfondue(CVector A, CVector B, CVector C, CVector D) const {
  CVector u = B - A, w = D - C;
  u.Normalise();
  w.Normalise();
  if (!(std::fabs(dot(u, w)) > 0.9f)) return false;
  float k = (dot(A, u) - dot(C, u)) / (dot(D, u) - dot(C, u));
  CVector P = C + (D - C) * k;
  return (P - A).Norme() < 0.1f;
}

bool IntersectABCD(CVector& A, CVector& B, CVector& C, CVector& D, CVector& E, CVector& F,
                   CVector& point, CVector& normal) {
  normal = cross(E - C, D - C);
  normal.Normalise();
  float dA = dot(A, normal) - dot(C, normal);
  float dB = dot(B, normal) - dot(C, normal);
  if (!(dA * dB < 0)) return false;
  point = A + (B - A) * (dA / (dA - dB));
  const CVector* q[5] = {&C, &D, &E, &F, &C};
  for (int i = 0; i < 4; i++) {
    CVector edge = *q[i + 1] - *q[i];
    if (!(dot(cross(point - (*q[i]), edge), normal) > 0)) return false;
  }
  return true;
}

float IntersectionABCD(CVector& A, CVector& B, CVector& C, CVector& D, CVector& E, CVector& F,
                       float& s, float& t) {
  CVector point, normal;
  if (!IntersectABCD(A, B, C, D, E, F, point, normal)) return 100000.0f;
  CVector cd = D - C, cf = F - C;
  float lcd = cd.Norme(), lcf = cf.Norme();
  CVector ucd = cd, ucf = cf;
  ucd.Normalise();
  ucf.Normalise();
  s = dot(point - C, ucd) / lcd;
  t = dot(point - C, ucf) / lcf;
  if (s >= 0 && s < 1 && t > 0 && t < 1) return (point - A).Norme();
  return 100000.0f;
}

// ---- vertex grid -------------------------------------------------------------

void GridObject3D::Free() {
  delete[] Start;
  delete[] Items;
  Start = Items = nullptr;
  nItems = 0;
}

static int CellCount(CObject3D* o, const CVector& size, int mode) {
  if (mode == 666 || o->nFaces == 0) return GridObject3D::MAX_CELLS;
  double S = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const CVector& p0 = o->Vertices[f.n0].Stok;
    S += (o->Vertices[f.n1].Stok - p0).Norme() + (o->Vertices[f.n2].Stok - p0).Norme();
  }
  double n = S > 0 ? o->nFaces * 2 * 0.25 * size.Norme() / S : GridObject3D::MAX_CELLS;
  if (!(n < GridObject3D::MAX_CELLS)) return GridObject3D::MAX_CELLS;
  return n < 1 ? 1 : (int)n;
}

static int Scaled(int n, float part, float whole) {
  int c = whole > 0 ? (int)(n * part / whole) : 1;
  return c < 1 ? 1 : (c > n ? n : c);
}

int GridObject3D::CellOf(float x, float y, float z) const {
  auto axis = [](float c, float lo, float size, int n) {
    int i = size > 0 ? (int)((c - lo) * (n - 1) / size) : 0;
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
  };
  return Cell(axis(x, Mini.x, Size.x, nx), axis(y, Mini.y, Size.y, ny), axis(z, Mini.z, Size.z, nz));
}

void GridObject3D::Dimension(CObject3D* o, int mode) {
  Free();
  CVector lo = CVector{100000, 100000, 100000}, hi = CVector{-100000, -100000, -100000};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    lo = CVector{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = CVector{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  Mini = CVector{lo.x - SMALLF3, lo.y - SMALLF3, lo.z - SMALLF3};
  Maxi = CVector{hi.x + SMALLF3, hi.y + SMALLF3, hi.z + SMALLF3};
  Size = Maxi - Mini;
  int n = CellCount(o, Size, mode);
  // The longest axis gets n cells, ties going to the first axis; every axis
  // gets at least one cell.
  float X = Size.x, Y = Size.y, Z = Size.z;
  if (X >= Y && X >= Z) {
    nx = n; ny = Scaled(n, Y, X); nz = Scaled(n, Z, X);
  } else if (Y >= Z) {
    ny = n; nx = Scaled(n, X, Y); nz = Scaled(n, Z, Y);
  } else {
    nz = n; nx = Scaled(n, X, Z); ny = Scaled(n, Y, Z);
  }
  if (nx < 1) nx = 1;
  if (ny < 1) ny = 1;
  if (nz < 1) nz = 1;
}

void GridObject3D::Affect(CObject3D* o, int mode) {
  Dimension(o, mode);
  // Each vertex goes to its own cell and, in mode 0, to at most one
  // neighbour per axis: up to 4 entries per vertex.
  int nCells = nx * ny * nz;
  std::vector<int> cellOf;
  cellOf.reserve((size_t)o->nVertices * (mode == 0 ? 4 : 1));
  std::vector<int> vertexOf;
  vertexOf.reserve(cellOf.capacity());
  const int counts[3] = {nx, ny, nz};
  const float mins[3] = {Mini.x, Mini.y, Mini.z};
  const float sizes[3] = {Size.x, Size.y, Size.z};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    const float c[3] = {p.x, p.y, p.z};
    int cell[3];
    float frac[3];
    for (int a = 0; a < 3; a++) {
      float f = sizes[a] > 0 ? (c[a] - mins[a]) * (counts[a] - 1) / sizes[a] : 0;
      int ci = f == f ? (int)f : 0;
      if (ci < 0) ci = 0;
      if (ci >= counts[a]) ci = counts[a] - 1;
      cell[a] = ci;
      frac[a] = f - (float)(int)f;
    }
    cellOf.push_back(Cell(cell[0], cell[1], cell[2]));
    vertexOf.push_back(i);
    if (mode != 0) continue;
    for (int a = 0; a < 3; a++) {
      int step = 0;
      if (cell[a] > 0 && frac[a] < 0.05f) step = -1;
      else if (cell[a] < counts[a] - 1 && frac[a] > 0.95f) step = 1;
      if (!step) continue;
      int nb[3] = {cell[0], cell[1], cell[2]};
      nb[a] += step;
      cellOf.push_back(Cell(nb[0], nb[1], nb[2]));
      vertexOf.push_back(i);
    }
  }
  nItems = (int)cellOf.size();
  Start = new int[nCells + 1]();
  Items = new int[nItems > 0 ? nItems : 1];
  for (int c : cellOf) Start[c + 1]++;
  for (int c = 0; c < nCells; c++) Start[c + 1] += Start[c];
  std::vector<int> fill(Start, Start + nCells);
  for (int e = 0; e < nItems; e++) Items[fill[cellOf[e]]++] = vertexOf[e];
}
