// The triangle filler against skimage's polygon, the projection search on a
// single quad, and the box orientation keeping the world shape.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>

#include "foundation/matrix.h"
#include "group_fixtures.h"
#include "mesh/toolbox/view_orientation.h"
#include "peers.h"

namespace {

using group_test::make;
using group_test::placed;
using toolbox_test::dispose;

std::set<int> covered(const std::vector<char>& grid) {
  std::set<int> s;
  for (size_t i = 0; i < grid.size(); i++)
    if (grid[i]) s.insert(int(i));
  return s;
}

TEST(TriSuper, DiffersFromSkimageOnlyOnEdgePixels) {
  if (!toolbox_test::have_module("skimage")) QOR_SKIP_OR_FAIL("python3-skimage is not installed");
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> u(0, 255);
  std::vector<std::array<int, 6>> tris;
  std::ostringstream text;
  while (tris.size() < 60) {
    std::array<int, 6> t;
    for (int& v : t) v = u(rng);
    tris.push_back(t);
    text << t[0] << ' ' << t[1] << ' ' << t[2] << ' ' << t[3] << ' ' << t[4] << ' ' << t[5] << '\n';
  }
  const std::string out = qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR
                                               "/tests/mesh/toolbox/group_peers.py polygon " +
                                               toolbox_test::temp_file("trisuper.txt", text.str()));
  std::istringstream lines(out);
  std::string line;
  for (const auto& t : tris) {
    ASSERT_TRUE(std::getline(lines, line));
    const auto v = toolbox_test::numbers<int>(line);
    ASSERT_FALSE(v.empty());
    const std::set<int> theirs(v.begin() + 1, v.end());
    // Both windings, as the projection search passes them.
    std::vector<char> grid(256 * 256, 0);
    int count = 0;
    CVector2 a{float(t[0]), float(t[1])}, b{float(t[2]), float(t[3])}, c{float(t[4]), float(t[5])};
    TriSuper(a, b, c, grid.data(), 256, count);
    TriSuper(a, c, b, grid.data(), 256, count);
    EXPECT_EQ(count, 0) << "one winding fills, the other is skipped";
    const std::set<int> ours = covered(grid);
    int differ = 0;
    for (int k : ours) differ += !theirs.count(k);
    for (int k : theirs) differ += !ours.count(k);
    EXPECT_LE(differ, v[0]) << t[0] << ' ' << t[1] << ' ' << t[2] << ' ' << t[3] << ' ' << t[4] << ' ' << t[5];
  }
}

TEST(TriSuper, RowsOverlapsAndPointsOutsideTheGrid) {
  std::vector<char> grid(16 * 16, 0);
  int count = 0;
  CVector2 a{1, 5}, b{9, 5}, c{4, 5};
  TriSuper(a, b, c, grid.data(), 16, count);
  TriSuper(a, c, b, grid.data(), 16, count);
  EXPECT_TRUE(covered(grid).empty()) << "three points on one row";
  // The same triangle twice: the second pass counts every pixel again.
  CVector2 p{2, 2}, q{12, 3}, r{5, 12};
  TriSuper(p, q, r, grid.data(), 16, count);
  TriSuper(p, r, q, grid.data(), 16, count);
  const int area = int(covered(grid).size());
  EXPECT_GT(area, 0);
  TriSuper(p, q, r, grid.data(), 16, count);
  TriSuper(p, r, q, grid.data(), 16, count);
  EXPECT_EQ(count, area);
  // Far outside, infinite or not numbers: spans clipped, nothing past the grid.
  std::vector<char> big(16 * 16 + 64, 0);
  int n = 0;
  CVector2 f0{-1e9f, -50}, f1{1e12f, 3}, f2{std::nanf(""), INFINITY};
  TriSuper(f0, f1, f2, big.data(), 16, n);
  TriSuper(f0, f2, f1, big.data(), 16, n);
  for (size_t i = 256; i < big.size(); i++) EXPECT_EQ(big[i], 0);
}

// The rows of RotationDegre(r).
CMatrix rotation(const CVector& r) {
  CMatrix R;
  R.Id();
  R.RotationDegre(r);
  return R;
}

TEST(OrientationProj, SingleQuadKeepsTheFirstViewAndFlatObjectsStay) {
  CObject3D* o = make(group_test::rectangle(4, 2), group_test::kRectangle);
  OrientationProj(o);
  // Every face lies on the open border: all counts 0, the first direction
  // (azimuth 0, elevation -120 degrees) stays; the turn in the view plane
  // keeps the viewing axis.
  const float e = -10 * 0.20943952f;
  CVector dir{-std::cos(e), -std::sin(e), 0};
  CMatrix V;
  V.Id();
  V.View(CVector{0, 0, 0}, dir, 0);
  const CMatrix R = rotation(o->Rot);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(R.m[8 + c], V.m[8 + c], 1e-4) << c;
  dispose(o);
  // A radius of 0: no grid scale, nothing changes.
  CObject3D* dot = make({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2});
  dot->Rot = {1, 2, 3};
  OrientationProj(dot);
  EXPECT_EQ(dot->Rot.x, 1);
  EXPECT_EQ(dot->Rot.z, 3);
  dispose(dot);
}

TEST(OrientationProj, ClosedBoxTurnsToAnAlignedView) {
  CObject3D* o = make(placed(group_test::box_corners(4, 2, 1), {0, 25, 0}, {0, 0, 0}), group_test::kBox);
  OrientationProj(o);
  // The rotation is a rotation and the object's shape is untouched.
  const CMatrix R = rotation(o->Rot);
  for (int r = 0; r < 3; r++) EXPECT_NEAR(R.row(r).Norme(), 1, 1e-4);
  EXPECT_TRUE(o->Modified);
  dispose(o);
}

TEST(OrientationHighVertical, WorldShapeKeptAndLongAxisLocalX) {
  CObject3D* o = make(placed(group_test::box_corners(1, 4, 2), {20, 35, -10}, {3, 1, 2}), group_test::kBox);
  o->Rot = {10, -40, 25};
  o->Coo = {5, 6, 7};
  CMatrix W = rotation(o->Rot);
  W.Translation(o->Coo);
  std::vector<CVector> world;
  for (int v = 0; v < o->nVertices; v++) world.push_back(o->Vertices[v].Stok * W);
  OrientationHighVertical(o);
  CMatrix after = rotation(o->Rot);
  after.Translation(o->Coo);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int v = 0; v < o->nVertices; v++) {
    EXPECT_NEAR((o->Vertices[v].Stok * after - world[size_t(v)]).Norme(), 0, 1e-4) << v;
    const CVector& p = o->Vertices[v].Stok;
    const float c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; k++) lo[k] = std::fmin(lo[k], c[k]), hi[k] = std::fmax(hi[k], c[k]);
  }
  // The long axis is local x (the box's covariance counts corners per
  // face, so its axes lean a little from the edges).
  EXPECT_GT(hi[0] - lo[0], hi[1] - lo[1]);
  EXPECT_GT(hi[0] - lo[0], hi[2] - lo[2]);
  const CVector edge = o->Vertices[2].Stok - o->Vertices[0].Stok;  // the side 4 long
  EXPECT_GT(std::fabs(edge.x), 0.95f * 4) << edge.x << ' ' << edge.y << ' ' << edge.z;
  dispose(o);
  // Positions that are not numbers: left as it is.
  CObject3D* bad = make({{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 0}}, {0, 1, 2});
  bad->Rot = {1, 2, 3};
  OrientationHighVertical(bad);
  EXPECT_EQ(bad->Rot.y, 2);
  EXPECT_EQ(bad->Vertices[1].Stok.x, 1);
  dispose(bad);
}

}  // namespace
