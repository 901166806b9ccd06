// Orientation by view direction, least overlapping projection and box.
#include "mesh/toolbox/view_orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

constexpr int kGridSide = 256;
constexpr float kGridHalf = 128;
constexpr int kAzimuths = 48;
constexpr float kAzimuthStep = 0.1308997f;  // 7.5 degrees
constexpr int kElevations = 10;             // -10 .. 10
constexpr float kElevationStep = 0.20943952f;  // 12 degrees
constexpr float kRadToDeg = 57.295776f;

void release_mesh(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// The rotation that views along dir, without repairing the object.
void view_rotation(CObject3D* o, const CVector& dir) {
  CMatrix M;
  M.Id();
  M.View(CVector{0, 0, 0}, dir, 0);
  M.EulersDegrees(&o->Rot.x, &o->Rot.y, &o->Rot.z);
  o->Modified = 1;
}

CMatrix rotation_of(const CObject3D* o) {
  CMatrix R;
  R.Id();
  R.RotationDegre(o->Rot);
  return R;
}

// A coordinate clamped into [0, side] and truncated.
int grid_coordinate(float v, int side) {
  if (!(v > 0)) return 0;  // also not a number
  if (v >= float(side)) return side;
  return trunc_to_int32(v);
}

struct IPoint {
  int x, y;
};

// x of the edge a -> b on row i, in integer steps truncated toward zero.
int edge_x(const IPoint& a, const IPoint& b, int i) { return a.x + (i - a.y) * (b.x - a.x) / (b.y - a.y); }

void fill_span(char* grid, int side, int row, int x0, int x1, int& count) {
  if (row < 0 || row >= side) return;
  const int lo = std::max(std::min(x0, x1), 0), hi = std::min(std::max(x0, x1), side);
  char* line = grid + size_t(row) * size_t(side);
  for (int x = lo; x < hi; x++) {
    if (line[x]) count++;
    else line[x] = 1;
  }
}

bool finite_box(const CPOB& b) {
  return std::isfinite(b.maxX) && std::isfinite(b.maxY) && std::isfinite(b.maxZ) && !b.centre.nanish();
}

CMatrix rows_of(const CVector& a, const CVector& b, const CVector& c) {
  CMatrix M;
  M.Id();
  const CVector r[3] = {a, b, c};
  for (int i = 0; i < 3; i++) M.m[4 * i] = r[i].x, M.m[4 * i + 1] = r[i].y, M.m[4 * i + 2] = r[i].z;
  return M;
}

// The overlap count of the interior faces seen with rotation R.
int overlap(CObject3D* o, const CMatrix& R, float scale, std::vector<char>& grid, std::vector<CVector2>& at) {
  for (int i = 0; i < o->nVertices; i++) {
    const CVector p = o->Vertices[i].Stok * R;
    at[size_t(i)] = {p.x * scale + kGridHalf, p.y * scale + kGridHalf};
  }
  std::fill(grid.begin(), grid.end(), 0);
  int count = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.nf01 < 0 || F.nf12 < 0 || F.nf20 < 0) continue;
    CVector2 a = at[size_t(F.n0)], b = at[size_t(F.n1)], c = at[size_t(F.n2)];
    TriSuper(a, b, c, grid.data(), kGridSide, count);
    a = at[size_t(F.n0)], b = at[size_t(F.n1)], c = at[size_t(F.n2)];
    TriSuper(a, c, b, grid.data(), kGridSide, count);
  }
  return count;
}

bool valid_faces(const CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.n0 < 0 || F.n0 >= o->nVertices || F.n1 < 0 || F.n1 >= o->nVertices || F.n2 < 0 || F.n2 >= o->nVertices)
      return false;
  }
  return true;
}

}  // namespace

void OrientationView(CObject3D* o, CVector dir) {
  if (!o) return;
  CleanNaN(o);
  view_rotation(o, dir);
}

void TriSuper(CVector2& p0, CVector2& p1, CVector2& p2, char* grid, int side, int& count) {
  if (!grid || side <= 0) return;
  const CVector2 *T = &p0, *A = &p1, *B = &p2;
  if (p2.y <= p0.y && p2.y <= p1.y) T = &p2, A = &p0, B = &p1;
  else if (p1.y <= p0.y && p1.y <= p2.y) T = &p1, A = &p2, B = &p0;
  const IPoint t{grid_coordinate(T->x, side), grid_coordinate(T->y, side)};
  const IPoint a{grid_coordinate(A->x, side), grid_coordinate(A->y, side)};
  const IPoint b{grid_coordinate(B->x, side), grid_coordinate(B->y, side)};
  const int64_t dAx = a.x - t.x, dAy = a.y - t.y, dBx = b.x - t.x, dBy = b.y - t.y;
  if (dAx * dBy > dBx * dAy) return;  // the other winding
  const int split = std::min(a.y, b.y), end = std::max(a.y, b.y);
  for (int i = t.y; i < split; i++) fill_span(grid, side, i, edge_x(t, a, i), edge_x(t, b, i), count);
  const IPoint& far = a.y > b.y ? a : b;
  const IPoint& near = a.y > b.y ? b : a;
  for (int i = split; i < end; i++) fill_span(grid, side, i, edge_x(t, far, i), edge_x(near, far, i), count);
}

void OrientationProj(CObject3D* o) {
  if (!o || o->nVertices == 0 || !valid_faces(o)) return;
  CleanNaN(o);
  const float r = o->CalculateRadius();
  if (!(r > 0) || !std::isfinite(r)) return;  // no grid scale
  const float scale = kGridHalf / r;
  std::vector<char> grid(size_t(kGridSide) * kGridSide);
  std::vector<CVector2> at(size_t(o->nVertices));
  o->SetF012();
  int best = kGridSide * kGridSide;
  CVector bestDir{0, 0, 0};
  bool first = true;
  for (int i = 0; i < kAzimuths; i++)
    for (int j = -kElevations; j <= kElevations; j++) {
      const float a = float(i) * kAzimuthStep, e = float(j) * kElevationStep;
      CVector dir = CVector{std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e)} * -r;
      dir.Normalise();
      if (first) bestDir = dir, first = false;
      view_rotation(o, dir);
      const int count = overlap(o, rotation_of(o), scale, grid, at);
      if (count < best) best = count, bestDir = dir;
    }
  view_rotation(o, bestDir);
  const CMatrix R = rotation_of(o);
  CObject3D* flat = o->Duplicate2();
  for (int i = 0; i < flat->nVertices; i++) {
    CVector p = flat->Vertices[i].Stok * R;
    p.z = 0;
    flat->Vertices[i].Stok = p;
  }
  for (int f = 0; f < flat->nFaces; f++) flat->Faces[f].tag = 0;
  CPOB* B = genPob.POBFrom2(flat, 0, 0);
  release_mesh(flat);
  if (!B) return;
  CMatrix Mb;
  Mb.Id();
  const CVector c0 = B->axisX, c1 = B->axisY;
  Mb.m[0] = c0.x, Mb.m[4] = c0.y, Mb.m[8] = c0.z;
  Mb.m[1] = c1.x, Mb.m[5] = c1.y, Mb.m[9] = c1.z;
  Mb.m[2] = 0, Mb.m[6] = 0, Mb.m[10] = 1;
  delete B;
  const CMatrix N = Mb.Inverse4x4() * R;
  N.EulersDegrees(&o->Rot.x, &o->Rot.y, &o->Rot.z);
  o->Modified = 1;
}

void OrientationHighVertical(CObject3D* o) {
  if (!o || o->nVertices == 0) return;
  o->Calculate();
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Calc.nanish()) return;
  o->Modified = 1;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Calc;
  o->Coo = o->Center();
  o->Centered();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  CPOB* B = genPob.POBFrom2(o, 0, 0);
  if (!B) return;
  if (!finite_box(*B)) {
    delete B;
    return;
  }
  const CVector axes[3] = {B->axisX, B->axisY, B->axisZ};
  const float e[3] = {B->maxX, B->maxY, B->maxZ};
  int k = 0;
  if (e[1] >= e[k]) k = 1;
  if (e[2] >= e[k]) k = 2;
  delete B;
  const CMatrix M = rows_of(axes[k], axes[(k + 1) % 3], axes[(k + 2) % 3]);
  const CMatrix inv = M.Inverse4x4();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok * inv;
  M.Eulers(&o->Rot.x, &o->Rot.y, &o->Rot.z);
  o->Rot = o->Rot * kRadToDeg;
  o->CalculateNormals(-1);
}
