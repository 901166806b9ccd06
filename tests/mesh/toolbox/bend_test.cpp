// The cylindrical wrap on its key frames, the vertical stretches, and the
// unsetting from the oriented box checked with numpy's eigh of the result.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "group_fixtures.h"
#include "mesh/toolbox/bend.h"
#include "peers.h"

namespace {

using group_test::make;
using group_test::placed;
using toolbox_test::dispose;

// A flat strip along x from 0 to `length` (33 columns of two vertices at
// z = 0 and z = 1), at height y.
CObject3D* strip(float length, float y) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i <= 32; i++) p.push_back({length * float(i) / 32, y, 0}), p.push_back({length * float(i) / 32, y, 1});
  for (int i = 0; i < 32; i++) {
    const int a = 2 * i;
    idx.insert(idx.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
  }
  return make(p, idx);
}

TEST(ApplyCylindrical, StripLandsOnItsKeyFrames) {
  for (float angle : {90.0f, 180.0f, 300.0f}) {
    CObject3D* o = strip(32, 0);
    o->Coo = {1, 2, 3};
    ApplyCylindrical(o, angle, 1);
    // Centred on its box: the position took the offset (16, 0, 0.5).
    EXPECT_NEAR(o->Coo.x, 17, 1e-5);
    EXPECT_NEAR(o->Coo.z, 3.5, 1e-5);
    const double R = 32.0 / 3;
    for (int i = 0; i <= 32; i++) {
      const double f = (i + 1) * angle * M_PI / 180 / 32;
      for (int s = 0; s < 2; s++) {
        const CVector& q = o->Vertices[2 * i + s].Stok;
        EXPECT_NEAR(q.x, R * std::cos(f), 1e-5) << angle << " column " << i;
        EXPECT_NEAR(q.y, R * std::sin(f), 1e-5) << angle << " column " << i;
        EXPECT_NEAR(q.z, s - 0.5, 1e-5) << angle << " column " << i;
      }
    }
    EXPECT_TRUE(o->Modified);
    dispose(o);
  }
}

TEST(ApplyCylindrical, AngleZeroCollapsesTheLengthAndFlatMeshesStay) {
  // A box 8 x 2 x 1 with angle 0: every vertex at (R - h, min y, z).
  CObject3D* o = make(group_test::box_corners(8, 2, 1), group_test::kBox);
  ApplyCylindrical(o, 0, 1);
  for (int v = 0; v < o->nVertices; v++) {
    const float h = (v & 2) ? 2.0f : 0.0f;
    EXPECT_NEAR(o->Vertices[v].Stok.x, 8.0f / 3 - h, 1e-5) << v;
    EXPECT_NEAR(o->Vertices[v].Stok.y, -1, 1e-5) << v;
    EXPECT_NEAR(o->Vertices[v].Stok.z, (v & 4) ? 0.5f : -0.5f, 1e-5) << v;
  }
  dispose(o);
  // No horizontal extent at all: nothing moves (no 0 / 0).
  CObject3D* column = make({{1, 0, 1}, {1, 5, 1}, {1, 9, 1}}, {0, 1, 2});
  ApplyCylindrical(column, 90, 1);
  EXPECT_EQ(column->Vertices[1].Stok.y, 5);
  EXPECT_EQ(column->Vertices[1].Stok.x, 1);
  EXPECT_EQ(column->Coo.x, 0);
  dispose(column);
}

// A column of vertices at y = 0, 0.5, ... 10 (two per level), selected
// between lo and hi.
CObject3D* column(float lo, float hi) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i <= 20; i++) p.push_back({0, 0.5f * float(i), 0}), p.push_back({1, 0.5f * float(i), 0});
  for (int i = 0; i < 20; i++) idx.insert(idx.end(), {2 * i, 2 * i + 2, 2 * i + 1});
  CObject3D* o = make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = o->Vertices[v].Stok.y >= lo && o->Vertices[v].Stok.y <= hi;
  return o;
}

// What a stretch of N levels from m by a does to a height (the levels and
// the 10 % steps in double).
double stretched(double y, double m, double a, int N, bool down) {
  for (int i = 0; i < N; i++) {
    const double level = m + i * a / N;
    if (down ? y > level : y < level) y = (y - level) * 1.1 + level;
  }
  return y;
}

TEST(Stretch, BandsRingsAndTheStepCap) {
  struct Case {
    const char* what;
    float lo, hi;
    bool down;
    int steps;
  } cases[] = {
      {"ring of height 0", 5, 5, true, 0},
      {"band 1 high at 5, down", 4.5f, 5.5f, true, 6},
      {"band 1 high at 5, up", 4.5f, 5.5f, false, 6},
      {"thin band: capped at 16", 5, 5.5f, true, 16},
  };
  for (const Case& c : cases) {
    CObject3D* o = column(c.lo, c.hi);
    std::vector<float> before;
    for (int v = 0; v < o->nVertices; v++) before.push_back(o->Vertices[v].Stok.y);
    const double m = c.lo == c.hi ? c.lo : (c.lo + c.hi) / 2;
    const int steps = c.down ? StretchDown(o) : StretchUp(o);
    EXPECT_EQ(steps, c.what[0] == 't' ? std::min(16, int((10 - m) / 0.5 + 1)) : c.steps) << c.what;
    const double a = c.down ? 10 - m : 0 - m;
    for (int v = 0; v < o->nVertices; v++) {
      EXPECT_EQ(o->Vertices[v].Fixed, 0) << c.what;
      EXPECT_NEAR(o->Vertices[v].Stok.y, stretched(before[size_t(v)], m, a, steps, c.down), 1e-4) << c.what << " " << v;
    }
    dispose(o);
  }
}

struct Eigh {
  double vec[3][3];
};

// numpy's eigenvectors of the corner covariance of every face.
Eigh numpy_axes(const CObject3D* o) {
  std::ostringstream text;
  text.precision(9);
  text << 3 * o->nFaces;
  for (int f = 0; f < o->nFaces; f++)
    for (int k : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
      const CVector& c = o->Vertices[k].Stok;
      text << ' ' << c.x << ' ' << c.y << ' ' << c.z;
    }
  text << '\n';
  const auto v = toolbox_test::numbers<double>(qor_peer::Output(
      toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/group_peers.py cornerbox " +
      toolbox_test::temp_file("unset.txt", text.str())));
  Eigh e{};
  if (v.size() >= 12)
    for (int k = 0; k < 9; k++) e.vec[k / 3][k % 3] = v[3 + size_t(k)];
  return e;
}

TEST(UnsetFromOrientedBox, SelectionsEndAxisAligned) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  // A box 4 x 2 x 1 turned 30 degrees about y (then a little about x) and
  // moved, with a small box 0.2 wide far off; the selection picks the big
  // one, and the whole mesh turns.
  std::vector<CVector> p = placed(group_test::box_corners(4, 2, 1), {8, 30, 0}, {5, 1, -2});
  std::vector<int> idx = group_test::kBox;
  for (const CVector& c : placed(group_test::box_corners(0.2f, 0.2f, 0.2f), {0, 0, 0}, {9, 1, -2})) p.push_back(c);
  for (int k : group_test::kBox) idx.push_back(k + 8);
  enum { kVertices, kFaces, kNone };
  for (int mode : {kVertices, kFaces, kNone}) {
    CObject3D* o = make(p, idx);
    if (mode == kVertices)
      for (int v = 0; v < 8; v++) o->Vertices[v].Fixed = 1;
    if (mode == kFaces)
      for (int f = 0; f < 12; f++) o->Faces[f].tag2 = 1;
    const CVector centre = mode == kNone ? CVector{0, 0, 0} : CVector{5, 1, -2};
    // Two bone pivots, on vertices 0 and 9.
    CVector root = p[0], second = p[9];
    CVector* const pivots[] = {&root, &second};
    UnsetFromOrientedBox(o, pivots);
    // The bones stay on the vertices they were on.
    EXPECT_NEAR((root - o->Vertices[0].Stok).Norme(), 0, 1e-4) << mode;
    EXPECT_NEAR((second - o->Vertices[9].Stok).Norme(), 0, 1e-4) << mode;
    if (mode != kNone) {
      // The big box's eigenvectors are now the coordinate axes, its centre
      // where it was; the mesh keeps its shape.
      CObject3D* big = make(std::vector<CVector>(), {});
      std::vector<CVector> q;
      for (int v = 0; v < 8; v++) q.push_back(o->Vertices[v].Stok);
      dispose(big);
      big = make(q, group_test::kBox);
      const Eigh e = numpy_axes(big);
      for (int k = 0; k < 3; k++) {
        const double m = std::fmax(std::fabs(e.vec[k][0]), std::fmax(std::fabs(e.vec[k][1]), std::fabs(e.vec[k][2])));
        EXPECT_GE(m, 1 - 1e-4) << mode << " eigenvector " << k;
      }
      CVector mean{0, 0, 0};
      for (const CVector& c : q) mean += c * 0.125f;
      EXPECT_NEAR((mean - centre).Norme(), 0, 1e-4) << mode;
      dispose(big);
    } else {
      const Eigh e = numpy_axes(o);
      for (int k = 0; k < 3; k++) {
        const double m = std::fmax(std::fabs(e.vec[k][0]), std::fmax(std::fabs(e.vec[k][1]), std::fabs(e.vec[k][2])));
        EXPECT_GE(m, 1 - 1e-4) << "whole mesh, eigenvector " << k;
      }
    }
    EXPECT_NEAR((o->Vertices[9].Stok - o->Vertices[8].Stok).Norme(), (p[9] - p[8]).Norme(), 1e-4) << mode;
    dispose(o);
  }
}

TEST(UnsetFromOrientedBox, NothingLeftAfterCleaningMovesNothing) {
  CObject3D* o = make({{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 0}}, {0, 1, 2});
  UnsetFromOrientedBox(o);
  EXPECT_EQ(o->Vertices[1].Stok.x, 1);
  dispose(o);
  UnsetFromOrientedBox(nullptr);
}

}  // namespace
