// Border merging and the smooth-region and contour selections.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "groups_fixtures.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/border_merge.h"
#include "mesh/toolbox/contours.h"
#include "mesh/toolbox/orientation.h"

namespace {

using namespace groups_test;

// Separate flat strips of the given sizes, each in its own plane (strip k
// tilted by 30k degrees about x), laid apart along z.
CObject3D* strips(const std::vector<int>& sizes) {
  std::vector<CVector> p;
  std::vector<std::array<int, 3>> t;
  for (size_t k = 0; k < sizes.size(); k++) {
    CObject3D* s = strip(sizes[k]);
    const int base = int(p.size());
    const float a = 0.5235988f * float(k), c = std::cos(a), sn = std::sin(a);
    for (int i = 0; i < s->nVertices; i++) {
      const CVector& q = s->Vertices[i].Stok;
      p.push_back({q.x, q.z * sn, q.z * c + 10.0f * float(k)});
    }
    for (int i = 0; i < s->nFaces; i++) t.push_back({base + s->Faces[i].n0, base + s->Faces[i].n1, base + s->Faces[i].n2});
    dispose(s);
  }
  return mesh(p, t);
}

TEST(SmoothRegions, LargestRegionsTaken) {
  struct Case {
    std::vector<int> sizes;
    std::vector<int> taken;
  } cases[] = {
      {{50, 40, 5}, {1, 1, 0}},     // 5 * 4 < 40
      {{120, 31, 9}, {1, 1, 0}},    // 9 < 160 / 16 although 9 * 4 is not below 31
      {{30}, {1}},                  // one region: no cut, taken
      {{20, 20, 20}, {1, 1, 1}},    // similar sizes: no cut, all taken
  };
  for (const Case& c : cases) {
    CObject3D* o = strips(c.sizes);
    o->SetF012();
    TagWithNormals(o);
    int f = 0;
    for (size_t k = 0; k < c.sizes.size(); k++)
      for (int i = 0; i < c.sizes[k]; i++, f++) ASSERT_EQ(o->Faces[f].tag2, c.taken[k]) << c.sizes[0] << " piece " << k;
    dispose(o);
  }
}

TEST(SmoothRegions, NormalsBoundTheRegionAndOneRingIsAdded) {
  // Two triangles folded by 20 degrees (dot 0.9397 < 0.94), then a third
  // in the second's plane: the fill stops at the fold, the ring pass adds
  // the second, and since it has a higher index it extends to the third.
  const float a = 0.34906585f;
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, std::sin(a), 1}, {2, 2 * std::sin(a), 2}},
                      {{0, 2, 1}, {1, 2, 3}, {1, 3, 4}});
  o->SetF012();
  ASSERT_LT(dot(o->Faces[0].Norm, o->Faces[1].Norm), 0.94f);
  TagFacesNormals(o, 0, 7);
  EXPECT_EQ(face_tags(o), (std::vector<int>{7, 7, 7}));
  dispose(o);
}

TEST(SmoothRegions, NaNVerticesAndContours) {
  CObject3D* o = mesh({{INFINITY, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  CleanNaNVertices(o);
  EXPECT_EQ(vertex_tags(o), (std::vector<int>{1, 0, 1}));
  dispose(o);
  // A flat 8 by 8 grid with a steep flap of 2 by 4 quads standing on one
  // edge; the flap's fold row comes last in the face order.
  CObject3D* g = grid(8, 8);
  std::vector<CVector> p;
  std::vector<std::array<int, 3>> t;
  for (int i = 0; i < g->nVertices; i++) p.push_back(g->Vertices[i].Stok);
  for (int i = 0; i < g->nFaces; i++) t.push_back({g->Faces[i].n0, g->Faces[i].n1, g->Faces[i].n2});
  dispose(g);
  const int base = int(p.size());
  // Flap vertices (i, 4 - j, 8) for i 0..2, j 0..4; row j = 4 lies on the
  // grid's edge z = 8 (its own vertices there, welded by position).
  for (int j = 0; j <= 4; j++)
    for (int i = 0; i <= 2; i++) p.push_back({float(i), float(4 - j), 8.0f});
  auto at = [base](int i, int j) { return base + j * 3 + i; };
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 2; i++) {
      t.push_back({at(i, j), at(i, j + 1), at(i + 1, j)});
      t.push_back({at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  o = mesh(p, t);
  SelectVerticesOnContours(o);
  // The flap's top corners are contours; a grid vertex far from the flap
  // is not; the weld joined each fold vertex of the flap into a grid vertex
  // (that one is the contour, the merged one stays 0).
  EXPECT_EQ(o->Vertices[at(0, 0)].Fixed, 1);
  EXPECT_EQ(o->Vertices[at(2, 0)].Fixed, 1);
  EXPECT_EQ(o->Vertices[0].Fixed, 0);
  EXPECT_EQ(o->Vertices[8].Fixed, 0);
  int contour = 0;
  for (int i = 0; i < o->nVertices; i++) {
    EXPECT_EQ(o->Vertices[i].tag, o->Vertices[i].Fixed) << "the vertex commands see it in tag";
    contour += o->Vertices[i].Fixed;
  }
  EXPECT_GT(contour, 10);
  EXPECT_LT(contour, 40);
  dispose(o);
}

// ---- border merging -------------------------------------------------------

TEST(BorderMerge, TestsAndSnap) {
  CVector p{1.7f, -1.7f, 0.2f};
  magnet(p, 1.0f);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, -1.0f);
  EXPECT_EQ(p.z, 0.0f);
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  o->Faces[0].Norm = {0, 0, 1};
  EXPECT_TRUE(normie(o, 0));
  o->Faces[0].Init(0, 2, 1);
  o->SetFaces();
  EXPECT_FALSE(normie(o, 0));
  EXPECT_FALSE(normie(o, 1));
  EXPECT_FALSE(fv(o, 0, 3));
  EXPECT_TRUE(fv(o, 1, 1));
  dispose(o);
}

TEST(BorderMerge, PiecesAFewThousandthsApartAreClosed) {
  // Two 3 by 3 grids (tilted so that no edge is flat in a coordinate), the
  // second's first column 0.001 beyond the first's last column.
  std::vector<CVector> p;
  std::vector<std::array<int, 3>> t;
  for (int piece = 0; piece < 2; piece++) {
    CObject3D* g = grid(3, 3);
    const int base = int(p.size());
    for (int i = 0; i < g->nVertices; i++) {
      CVector q = g->Vertices[i].Stok;
      q.x += piece ? 3.001f : 0.0f;
      p.push_back({q.x, 0.3f * q.x + 0.2f * q.z, q.z + 0.1f * q.x});
    }
    for (int i = 0; i < g->nFaces; i++) t.push_back({base + g->Faces[i].n0, base + g->Faces[i].n1, base + g->Faces[i].n2});
    dispose(g);
  }
  CObject3D* o = mesh(p, t);
  MergeClose(o);
  // Every vertex of the seam has a partner at the same place.
  int seam = 0;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& a = o->Vertices[i].Stok;
    ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
    if (std::fabs(a.x - 3.0f) > 0.2f) continue;
    seam++;
    int twins = 0;
    for (int j = 0; j < o->nVertices; j++) twins += j != i && (o->Vertices[j].Stok - a).NormeCarree() < SMALLF;
    EXPECT_EQ(twins, 1) << "vertex " << i;
  }
  EXPECT_EQ(seam, 8);
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].tag2, 1) << "winding kept, face " << i;
  dispose(o);
}

TEST(BorderMerge, FlatMeshAndLoneVertexStayFinite) {
  // Every edge flat in y: the grid step is 0 and no snap happens.
  CObject3D* o = grid(2, 2);
  MergeClose(o);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& a = o->Vertices[i].Stok;
    ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z)) << i;
    EXPECT_EQ(a.y, 0.0f);
  }
  // A border vertex with no other vertex within reach keeps its place
  // (up to the snap).
  o->Vertices[0].Stok = {1000, 1000, 1000};
  MergeClose(o);
  int far = 0;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& a = o->Vertices[i].Stok;
    ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z)) << i;
    far += a.NormeCarree() > 1e5f;
  }
  EXPECT_EQ(far, 1);
  dispose(o);
}

}  // namespace

namespace {

using namespace groups_test;

// A box of 0.2 by 4 by 0.2 (long along y) turned by `tilt` about z, then
// placed at x = dx: 8 shared corners, 12 faces.
void add_bar(std::vector<CVector>& p, std::vector<std::array<int, 3>>& t, float tilt, float dx) {
  const int b = int(p.size());
  const float c = std::cos(tilt), s = std::sin(tilt);
  for (int i = 0; i < 8; i++) {
    const float x = (i & 1) ? 0.1f : -0.1f, y = (i & 2) ? 2.0f : -2.0f, z = (i & 4) ? 0.1f : -0.1f;
    p.push_back({x * c - y * s + dx, x * s + y * c, z});
  }
  const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (auto& f : q) t.push_back({b + f[0], b + f[1], b + f[2]}), t.push_back({b + f[0], b + f[2], b + f[3]});
}

// The long axis of bar k: from the mean of its four lower corners (y
// sign -) to the mean of its four upper ones, normalised.
CVector bar_axis(const CObject3D* o, int k) {
  CVector lo{0, 0, 0}, hi{0, 0, 0};
  for (int i = 0; i < 8; i++) (i & 2 ? hi : lo) += o->Vertices[8 * k + i].Stok;
  CVector d = hi - lo;
  d.Normalise();
  return d;
}

TEST(OrientationVerticalGroups, LongAxesComeHorizontal) {
  std::vector<CVector> p;
  std::vector<std::array<int, 3>> t;
  add_bar(p, t, 0.5235988f, 0);   // 30 degrees from the vertical
  add_bar(p, t, 1.5707964f, 10);  // already horizontal
  add_bar(p, t, 0.0f, 20);        // straight up: left alone
  add_bar(p, t, 0.3f, 30);        // not selected, not touching: left alone
  CObject3D* o = mesh(p, t);
  for (int f = 0; f < 36; f++) o->Faces[f].tag2 = f % 12 == 0 ? 1 : 0;  // one face of each of bars 0..2
  std::vector<CVector> before;
  for (int i = 0; i < o->nVertices; i++) before.push_back(o->Vertices[i].Stok);
  OrientationVertical(o);
  // The box fitter's axes come within about 0.01 of the bar's own (its
  // eigen-solver stops early on the tied cross-section), so the bars that
  // need no turn move by that much at most.
  EXPECT_LT(std::fabs(bar_axis(o, 0).y), 2e-2f);
  // The upright bar is left alone only when the fitted axis is within 0.001
  // of the vertical; the fitter's error turns it down to the horizontal.
  const CVector up = bar_axis(o, 2);
  EXPECT_TRUE(std::fabs(up.y) < 2e-2f || std::fabs(up.y) > 1 - 1e-6f) << up.y;
  for (int k : {1, 3})
    for (int i = 8 * k; i < 8 * k + 8; i++) {
      const float tol = k == 3 ? 1e-6f : 5e-2f;
      EXPECT_NEAR(o->Vertices[i].Stok.x, before[size_t(i)].x, tol) << "bar " << k;
      EXPECT_NEAR(o->Vertices[i].Stok.y, before[size_t(i)].y, tol) << "bar " << k;
    }
  dispose(o);
  // No face selected: every piece is straightened and all stay selected.
  p.clear();
  t.clear();
  add_bar(p, t, -0.7f, 0);
  o = mesh(p, t);
  OrientationVertical(o);
  EXPECT_LT(std::fabs(bar_axis(o, 0).y), 2e-2f);
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 1);
  dispose(o);
  // A cube (three tied extents): a fixed choice, finite positions.
  o = cubes(1);
  OrientationVertical(o);
  for (int i = 0; i < o->nVertices; i++) EXPECT_TRUE(std::isfinite(o->Vertices[i].Stok.x)) << i;
  dispose(o);
}

}  // namespace
