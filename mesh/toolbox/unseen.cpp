// Unseen-face removal by projection into a depth grid.
#include "mesh/toolbox/unseen.h"

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/editing/pobfit.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/depth_raster.h"
#include "mesh/toolbox/kept_faces.h"

const float UnseenViewAngles[UNSEEN_VIEWS][3] = {
    {0, 0, 0},    {45, 0, 0},    {-45, 0, 0},   {0, 0, 45},    {0, 0, -45},  {25, 0, 0},    {-25, 0, 0},
    {0, 0, 25},   {0, 0, -25},   {65, 0, 0},    {-65, 0, 0},   {0, 0, 65},   {0, 0, -65},   {80, 0, 0},
    {-80, 0, 0},  {0, 0, 80},    {0, 0, -80},   {12, 0, 0},    {-12, 0, 0},  {0, 0, 12},    {0, 0, -12},
    {33, 0, 0},   {-33, 0, 0},   {0, 0, 33},    {0, 0, -33},   {6, 0, 0},    {-6, 0, 0},    {0, 0, 6},
    {0, 0, -6},   {20, 20, 0},   {-20, 20, 0},  {0, 20, 20},   {0, 20, -20}, {20, -20, 0},  {-20, -20, 0},
    {0, -20, 20}, {0, -20, -20},
};

namespace {

constexpr float kBoxStart = 10000000.0f;
// The grids' sides: the views along a direction, and the views around.
constexpr int kGroundGrid = 4096, kAroundGrid = 2048;

// Which axes of the viewing frame carry the grid: columns, rows, depth.
struct Axes {
  int column, row, depth;
};
constexpr Axes kGroundAxes{0, 2, 1};  // x-z plane, depth y
constexpr Axes kScreenAxes{0, 1, 2};  // x-y plane, depth z

float Axis(const CVector& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// The grid coordinates of the viewing-frame positions (Calc): false when
// the extent along a grid axis is zero or not finite, which the view then
// skips.
struct Projection {
  float lo[3], hi[3];
  float scale;
  Axes axes;
  bool measure(const CObject3D* o, int side, const Axes& a) {
    axes = a;
    scale = float(side - 1);
    for (int k = 0; k < 3; k++) lo[k] = kBoxStart, hi[k] = -kBoxStart;
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Calc;
      for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], Axis(p, k)), hi[k] = std::max(hi[k], Axis(p, k));
    }
    const float dc = hi[a.column] - lo[a.column], dr = hi[a.row] - lo[a.row];
    return dc > 0 && dr > 0 && std::isfinite(dc) && std::isfinite(dr) && std::isfinite(hi[a.depth]);
  }
  CVector cell(const CVector& p) const {
    return {(Axis(p, axes.column) - lo[axes.column]) * scale / (hi[axes.column] - lo[axes.column]),
            (Axis(p, axes.row) - lo[axes.row]) * scale / (hi[axes.row] - lo[axes.row]), Axis(p, axes.depth)};
  }
};

void Transform(CObject3D* o, const CMatrix& V) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Calc = o->Vertices[v].Stok * V;
}

void TagAll(CObject3D* o, int value) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = value;
}

// One view on a side x side grid: faces drawn keeping the nearest depth,
// then tested; a face with a cell at the nearest depth is seen (tag 0). In
// the first view (`first`) the culled faces are kept too. With `store`
// each corner's grid triple is left in Calc2.
void View(CObject3D* o, int side, const CMatrix& V, const Axes& axes, float cull, bool first, bool store) {
  Transform(o, V);
  Projection proj;
  if (!proj.measure(o, side, axes)) return;
  std::vector<CVector> corners(size_t(o->nFaces) * 3);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    CVector* c = &corners[size_t(f) * 3];
    c[0] = proj.cell(F.v0->Calc), c[1] = proj.cell(F.v1->Calc), c[2] = proj.cell(F.v2->Calc);
    if (store) F.v0->Calc2 = c[0], F.v1->Calc2 = c[1], F.v2->Calc2 = c[2];
  }
  std::unique_ptr<bool[]> hidden(new bool[corners.size() / 3]);
  TriZDrawThenTest(corners.data(), corners.data(), o->nFaces, side, proj.hi[axes.depth], TRIZ_ALL_HIDDEN, cull,
                   hidden.get());
  for (int f = 0; f < o->nFaces; f++) {
    const CVector* c = &corners[size_t(f) * 3];
    if (!hidden[size_t(f)]) o->Faces[f].tag = 0;
    if (first && !TriZCull(c[0], c[1], c[2], cull)) o->Faces[f].tag = 0;
  }
}

bool Sound(const CObject3D* o) { return o && o->Vertices && o->Faces && o->nVertices > 0 && o->nFaces > 0; }

CMatrix ViewMatrix(const CMatrix& M, int n) {
  CMatrix V = M;
  if (n >= 1 && n < UNSEEN_VIEWS) V.RotationDegre(UnseenViewAngles[n][0], UnseenViewAngles[n][1], UnseenViewAngles[n][2]);
  return V;
}

CMatrix Identity() {
  CMatrix M;
  M.Id();
  return M;
}

}  // namespace

CMatrix FrameAlong(const CVector& d) {
  CMatrix F;
  F.Id();
  F.Orientation_y({0, 0, 0}, d);
  return F.Inverse4x4();
}

void OptimizeUnseenProj(CObject3D* o, const CMatrix& M, float cull, int count) {
  if (!Sound(o)) return;
  TagAll(o, 1);
  for (int n = 0; n < count; n++) View(o, kGroundGrid, ViewMatrix(M, n), kGroundAxes, cull, n == 0, true);
  KeepTaggedFaces(o, 0);
}

void OptimizeUnseenProj(CObject3D* o, const CMatrix& M, float cull) { OptimizeUnseenProj(o, M, cull, UNSEEN_VIEWS); }

void OptimizeUnseenProj(CObject3D* o, float ax, float ay, float az, float cull) {
  CMatrix M = Identity();
  M.RotationDegre(ax, ay, az);
  OptimizeUnseenProj(o, M, cull, UNSEEN_VIEWS);
}

void OptimizeUnseenProj2(CObject3D* o, const CMatrix& M, float cull) {
  if (!Sound(o)) return;
  TagAll(o, 1);
  View(o, kGroundGrid, M, kGroundAxes, cull, true, false);
  KeepTaggedFaces(o, 0);
}

void OptimizeVerticalUpper(CObject3D* o, float cull) { OptimizeUnseenProj(o, 0, 0, 0, cull); }

void OptimizeVerticalUpperView(CObject3D* o, float cull, const CVector& d) {
  OptimizeUnseenProj(o, FrameAlong(d), cull, UNSEEN_VIEWS);
}

void OptimizeVerticalUpperView2(CObject3D* o, float cull, const CVector& d) {
  OptimizeUnseenProj2(o, FrameAlong(d), cull);
}

void OptimizeVerticalUpperAround(CObject3D* o, float cull) {
  for (int k = 0; k < 6; k++) {
    const float t = float(k) * 60.0f * DEG_TO_RAD;
    CVector d{0.5f * std::cos(t), 0.3f, 0.5f * std::sin(t)};
    d.Normalise();
    OptimizeUnseenProj(o, FrameAlong(d), cull, UNSEEN_VIEWS);
  }
  OptimizeUnseenProj(o, Identity(), cull, UNSEEN_VIEWS);
}

void OptimizeVerticalUpperOrientation(CObject3D* o, float cull) {
  if (!Sound(o)) return;
  TagAll(o, 0);
  o->Calculate();
  CPOBGenerator gen;
  CPOB* box = gen.POBFrom2(o, 0, 0);
  if (!box) return;
  const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
  const float half[3] = {box->maxX, box->maxY, box->maxZ};
  delete box;
  int k = 0;
  for (int a = 1; a < 3; a++)
    if (half[a] <= half[k]) k = a;
  CVector d = axes[k] * half[k];
  int votes = 0;
  for (int f = 0; f < o->nFaces; f++) votes += dot(o->Faces[f].NormCalc, d) * cull > 0 ? 1 : -1;
  if (votes > 0) d.neg();
  OptimizeUnseenProj(o, FrameAlong(d), cull, UNSEEN_VIEWS);
}

void OptimizeVerticalUpper360(CObject3D* o, float, int) {
  if (!Sound(o)) return;
  TagAll(o, 1);
  for (int b = -8; b < 8; b++) {
    for (int e = -8; e < 8; e++) {
      const float beta = float(b) * PI / 16, eps = float(e) * PI / 8;
      const CVector eye{std::cos(eps) * std::cos(beta), std::sin(beta), std::sin(eps) * std::cos(beta)};
      CMatrix V = Identity();
      V.View(eye, eye * -1.0f, 0);
      View(o, kAroundGrid, V, kScreenAxes, 0.0f, false, true);
    }
  }
  KeepTaggedFaces(o, 0);
}
