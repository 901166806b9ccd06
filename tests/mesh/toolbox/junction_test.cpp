// The junction tool: its border loops, triangle tests, the one-loop,
// branching and two-loop stitching, and the border filtering and bridging.
// Welded junctions are checked for closure and self-crossings by CGAL, for
// degenerate facets by admesh, and the border selection against VTK.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/junction.h"
#include "mesh/toolbox/junction_passes.h"
#include "tests/mesh/toolbox/junction_fixtures.h"
#include "tests/mesh/toolbox/peers.h"
#include "tests/support/admesh.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {

struct Owned {
  CObject3D* o;
  explicit Owned(CObject3D* m = nullptr) : o(m) {}
  ~Owned() { fx::Release(o); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// Junction triangles holding the segment p-q.
int holders(const CObject3D* j, const CVector& p, const CVector& q) {
  int n = 0;
  for (int f = 0; f < j->nFaces; f++) {
    const CFace& F = j->Faces[f];
    n += Junction::Tri2Tri(j->Vertices[F.n0].Stok, j->Vertices[F.n1].Stok, j->Vertices[F.n2].Stok, p, q);
  }
  return n;
}

// Every edge of the selected ring of n points (indices 0..n-1) of o is held
// by exactly one junction triangle.
void ExpectRimCovered(const CObject3D* j, const CObject3D* o, int first, int n, const char* what) {
  for (int i = 0; i < n; i++) {
    const CVector& p = o->Vertices[first + i].Stok;
    const CVector& q = o->Vertices[first + (i + 1) % n].Stok;
    EXPECT_EQ(holders(j, p, q), 1) << what << " rim edge " << i;
  }
}

// The open edges of a welded mesh, for the failure message.
std::string OpenEdges(CObject3D* w) {
  w->SetF012();
  std::ostringstream out;
  for (int f = 0; f < w->nFaces; f++) {
    const CFace& F = w->Faces[f];
    const int v[3] = {F.n0, F.n1, F.n2}, l[3] = {F.nf01, F.nf12, F.nf20};
    for (int e = 0; e < 3; e++) {
      if (l[e] >= 0) continue;
      const CVector &a = w->Vertices[v[e]].Stok, &b = w->Vertices[v[(e + 1) % 3]].Stok;
      out << "\n open (" << a.x << " " << a.y << " " << a.z << ")-(" << b.x << " " << b.y << " " << b.z << ")";
    }
  }
  return out.str();
}

// The junction welded with its inputs is closed and free of self-crossings
// for CGAL, and admesh finds no degenerate facet.
void ExpectClosedWeld(std::initializer_list<CObject3D*> parts, const std::string& tag, bool closed = true) {
  Owned u(jfx::Union(parts));
  Owned w(ConvertLinear(u.o, SMALLF, -1.0f, 1));
  ASSERT_NE(w.o, nullptr);
  const cgal_peer::Oriented s = cgal_peer::OrientSoup(cgal_peer::VerticesOf(*w.o, cgal_peer::Position::Stok, true));
  ASSERT_TRUE(s.indices) << tag;
  EXPECT_TRUE(s.oriented) << tag;
  if (closed) {
    EXPECT_TRUE(s.closed) << tag << OpenEdges(w.o);
  }
  EXPECT_FALSE(s.self_intersects) << tag;
  if (!admesh_installed()) QOR_SKIP_OR_FAIL("admesh is not installed");
  const AdmeshReport a = admesh_report(w.o, testing::TempDir() + "junction_" + tag + "_" + std::to_string(getpid()) + ".stl");
  EXPECT_EQ(a.facets, w.o->nFaces) << tag;
  EXPECT_EQ(a.degenerate, 0) << tag;
}

// The triangles of a mesh as "t n" and nine numbers each.
std::string TriangleText(const CObject3D* j) {
  std::ostringstream out;
  out.precision(9);
  out << "t " << j->nFaces << "\n";
  for (int f = 0; f < j->nFaces; f++)
    for (int c : {j->Faces[f].n0, j->Faces[f].n1, j->Faces[f].n2})
      out << j->Vertices[c].Stok.x << " " << j->Vertices[c].Stok.y << " " << j->Vertices[c].Stok.z << " ";
  out << "\n";
  return out.str();
}

// numpy's area of the junction and its count of triangles on each rim edge
// of the two inputs (rings of na and nb points at indices 0..): the area
// first, then the counts.
std::vector<double> NumpyBand(const CObject3D* j, const CObject3D* a, int na, const CObject3D* b, int nb) {
  std::ostringstream out;
  out.precision(9);
  out << TriangleText(j) << "s " << na + nb << "\n";
  for (auto [o, n] : {std::pair{a, na}, std::pair{b, nb}})
    for (int i = 0; i < n; i++)
      for (int k : {i, (i + 1) % n})
        out << o->Vertices[k].Stok.x << " " << o->Vertices[k].Stok.y << " " << o->Vertices[k].Stok.z << " ";
  return toolbox_test::numbers<double>(
      toolbox_test::peer("band " + toolbox_test::temp_file("junction_band_" + std::to_string(getpid()) + ".txt", out.str())));
}

float Area(const CObject3D* j) {
  double a = 0;
  for (int f = 0; f < j->nFaces; f++) {
    const CFace& F = j->Faces[f];
    a += 0.5 * double(cross(j->Vertices[F.n1].Stok - j->Vertices[F.n0].Stok,
                            j->Vertices[F.n2].Stok - j->Vertices[F.n0].Stok).Norme());
  }
  return float(a);
}

// ---- record and tests ----

TEST(JunctionRecord, LoopsOfSquareAndTube) {
  // A square of two triangles, all four corners selected: one loop of five
  // points, the last the first again.
  Owned sq(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(1, 0, 1), fx::V(0, 0, 1)}, {0, 1, 2, 0, 2, 3}));
  for (int v = 0; v < 4; v++) sq.o->Vertices[v].Fixed = 1;
  sq.o->CalculateNormals(-1);
  sq.o->SetF012Near();
  JUNK.nArr = 0;
  EXPECT_EQ(JUNK.ARRupload(sq.o, 0, -1.0f), 1);
  ASSERT_EQ(JUNK.nPts[0][0], 5);
  EXPECT_LT((JUNK.Pts[0][0][4] - JUNK.Pts[0][0][0]).Norme(), 1e-6f);
  const CVector first = JUNK.Pts[0][0][1];
  JUNK.nArr = 0;
  EXPECT_EQ(JUNK.ARRupload(sq.o, 0, 1.0f), 1);
  EXPECT_GT((JUNK.Pts[0][0][1] - first).Norme(), 0.5f) << "the other orientation walks the other way";
  EXPECT_GE(JUNK.getArr(fx::V(0, 0, 0), fx::V(1, 0, 0)), 0);
  EXPECT_GE(JUNK.getArr(fx::V(1, 0, 0), fx::V(0, 0, 0)), 0);
  EXPECT_EQ(JUNK.getArr(fx::V(0, 0, 0), fx::V(1, 0, 1)), -1);

  jfx::TubeShape t;
  t.capFar = false;
  t.selectFar = true;
  Owned tube(jfx::Tube(t));
  tube.o->SetF012Near();
  JUNK.nArr = 0;
  EXPECT_EQ(JUNK.ARRupload(tube.o, 1, -1.0f), 2);
  EXPECT_EQ(JUNK.nPts[1][0], 17);
  EXPECT_EQ(JUNK.nPts[1][1], 17);
}

TEST(JunctionRecord, TriangleTests) {
  const CVector a = fx::V(0, 0, 0), b = fx::V(1, 0, 0), c = fx::V(0, 0, 1);
  EXPECT_TRUE(Junction::TriTri(a, b, c, c, a, b));
  EXPECT_FALSE(Junction::TriTri(a, b, c, b, fx::V(1, 0, 1), c)) << "sharing one edge";
  EXPECT_TRUE(Junction::Intersect3(a, b, c, fx::V(0.2f, -1, 0.2f), fx::V(0.2f, 1, 0.2f)));
  EXPECT_FALSE(Junction::Intersect3(a, b, c, fx::V(0.2f, 0, 0.2f), fx::V(0.3f, 0, 0.3f))) << "in the plane";
  EXPECT_FALSE(Junction::Intersect3(a, b, c, fx::V(0.2f, 0, 0.2f), fx::V(0.2f, 1, 0.2f))) << "ends on the plane";
  EXPECT_TRUE(Junction::Tri2Tri(a, b, c, b, a));
  JunctionTri list[3] = {{a, b, c}, {a, a, b}, {}};
  JUNK.ObjA = JUNK.ObjB = nullptr;
  JUNK.Grid = nullptr;
  EXPECT_TRUE(JUNK.triexist(list, 1)) << "two corners coincide";
}

// ---- one loop to one loop ----

struct RimCase {
  int na, nb;
  float rb;
};

class JunctionRims : public testing::TestWithParam<RimCase> {};

TEST_P(JunctionRims, ClosedWeldAndEachRimEdgeOnce) {
  const RimCase c = GetParam();
  jfx::TubeShape sa, sb;
  sa.n = c.na;
  sb.n = c.nb;
  sb.r = c.rb;
  sb.yNear = 1;
  sb.yFar = 3;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  A.o->Faces[0].nT = 7;
  Owned J(JUNK.Do(A.o, B.o, 5));
  ASSERT_NE(J.o, nullptr);
  EXPECT_STREQ(J.o->Name, "JUNCTION");
  EXPECT_EQ(J.o->nGroup, 5);
  ASSERT_GT(J.o->nFaces, 0);
  for (int f = 0; f < J.o->nFaces; f++) EXPECT_EQ(J.o->Faces[f].nT, 7);
  ExpectRimCovered(J.o, A.o, 0, c.na, "first");
  ExpectRimCovered(J.o, B.o, 0, c.nb, "second");
  ExpectClosedWeld({A.o, B.o, J.o}, std::to_string(c.na) + "_" + std::to_string(c.nb));
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3 numpy is missing");
  const std::vector<double> band = NumpyBand(J.o, A.o, c.na, B.o, c.nb);
  ASSERT_EQ(int(band.size()), 1 + c.na + c.nb);
  for (size_t k = 1; k < band.size(); k++) EXPECT_EQ(band[k], 1.0) << "numpy: rim edge " << k - 1;
}

INSTANTIATE_TEST_SUITE_P(Sizes, JunctionRims,
                         testing::Values(RimCase{16, 16, 1.0f}, RimCase{16, 24, 1.0f}, RimCase{32, 64, 1.2f},
                                         RimCase{24, 16, 1.0f}));

TEST(JunctionOneLoop, TubeEndAgainstTheHoleOfAPlate) {
  jfx::TubeShape sb;
  sb.yNear = 1;
  sb.yFar = 3;
  Owned A(jfx::Plate(16, 1.0f, 3.0f, 0)), B(jfx::Tube(sb));
  Owned J(JUNK.Do(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  ExpectRimCovered(J.o, A.o, 0, 16, "hole");
  ExpectRimCovered(J.o, B.o, 0, 16, "tube");
  // The plate's outer rim stays open.
  ExpectClosedWeld({A.o, B.o, J.o}, "plate", false);
}

TEST(JunctionOneLoop, InvertedMeshesStitchTheSame) {
  // Faces wound the other way with a nonzero state: the loops run the same
  // way round and the normals are turned back.
  jfx::TubeShape sa, sb;
  sb.yNear = 1;
  sb.yFar = 3;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  for (CObject3D* o : {A.o, B.o}) {
    for (int f = 0; f < o->nFaces; f++) std::swap(o->Faces[f].n1, o->Faces[f].n2);
    o->SetFaces();
    o->CalculateNormals(-1);
    o->Status = 1;
  }
  Owned J(JUNK.Do(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  ExpectRimCovered(J.o, A.o, 0, 16, "first");
  ExpectRimCovered(J.o, B.o, 0, 16, "second");
}

TEST(JunctionOneLoop, CandidateCrossingAFaceIsRefused) {
  // A wall through the gap: no triangle may pass through it.
  const CVector a = fx::V(0, 0, 0), b = fx::V(1, 0, 0), c = fx::V(0, 1, 0);
  Owned wall(fx::Make({fx::V(0.2f, 0.2f, -1), fx::V(0.2f, 0.2f, 1), fx::V(0.2f, 5, 0)}, {0, 1, 2}));
  wall.o->Calculate();
  Owned none(fx::Make({}, {}));
  JUNK.ObjA = wall.o;
  JUNK.ObjB = none.o;
  JUNK.Grid = nullptr;
  JunctionTri list[1] = {{a, b, c}};
  EXPECT_TRUE(JUNK.triexist(list, 0));
  JUNK.ObjA = none.o;
  EXPECT_FALSE(JUNK.triexist(list, 0));
  JUNK.ObjA = JUNK.ObjB = nullptr;
}

TEST(JunctionOneLoop, AlignedRimsGiveTheFrustumArea) {
  jfx::TubeShape sa, sb;
  sb.r = 1.5f;
  sb.yNear = 1;
  sb.yFar = 3;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  Owned J(JUNK.Do(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  const double n = 16, s = std::sin(M_PI / n), k = std::cos(M_PI / n);
  const double h = std::sqrt(1.0 + std::pow((1.5 - 1.0) * k, 2));
  const double frustum = n * (2 * 1.0 * s + 2 * 1.5 * s) / 2 * h;
  EXPECT_NEAR(Area(J.o) / frustum, 1.0, 1e-4);
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3 numpy is missing");
  const std::vector<double> band = NumpyBand(J.o, A.o, 16, B.o, 16);
  ASSERT_FALSE(band.empty());
  EXPECT_NEAR(band[0] / frustum, 1.0, 1e-4) << "numpy's area";
}

TEST(JunctionOneLoop, DirectionTestRefuses) {
  // The second tube's rim lies below the first's, its box above: the loop
  // centres run against the box centres and the extent.
  jfx::TubeShape sa, sb;
  sb.yNear = -1;
  sb.yFar = 3;
  sb.r = 0.5f;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  EXPECT_EQ(JUNK.Do(A.o, B.o), nullptr);
  EXPECT_EQ(JUNK.Do(nullptr, B.o), nullptr);
}

TEST(JunctionOneLoop, BorderBeyondTheRecordIsRefused) {
  jfx::TubeShape sa, sb;
  sa.n = 4100;
  sb.yNear = 1;
  sb.yFar = 3;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  EXPECT_EQ(JUNK.Do(A.o, B.o), nullptr);
}

TEST(JunctionOneLoop, BordersPastTheRecordTogetherAreRefused) {
  // 2,050 edges on each mesh: 4,100 edge records, the record holds 4,096.
  jfx::TubeShape sa, sb;
  sa.n = sb.n = 2050;
  sa.r = sb.r = 20.0f;
  sb.yNear = 1;
  sb.yFar = 3;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  EXPECT_EQ(JUNK.Do(A.o, B.o), nullptr);
}

TEST(JunctionOneLoop, AFullListTakesNoMore) {
  auto tri = std::make_unique<JunctionTri[]>(JUNCTION_TRIANGLES);
  junction::TriList list{JUNK, tri.get(), JUNCTION_TRIANGLES - 1};
  JUNK.ObjA = JUNK.ObjB = nullptr;
  JUNK.Grid = nullptr;
  EXPECT_TRUE(list.append(fx::V(100, 0, 0), fx::V(101, 0, 0), fx::V(100, 0, 1)));
  EXPECT_TRUE(list.full());
  EXPECT_FALSE(list.append(fx::V(200, 0, 0), fx::V(201, 0, 0), fx::V(200, 0, 1)));
  EXPECT_FALSE(list.put(fx::V(200, 0, 0), fx::V(201, 0, 0), fx::V(200, 0, 1)));
  EXPECT_EQ(list.t, JUNCTION_TRIANGLES);
}

TEST(JunctionOneLoop, GridAndScanKeepTheSameTriangles) {
  jfx::TubeShape sa, sb;
  sa.n = 24;
  sb.n = 40;
  sb.yNear = 1;
  sb.yFar = 3;
  sb.turn = 0.3f;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  JUNK.UseGrid = false;
  Owned scan(JUNK.Do(A.o, B.o));
  JUNK.UseGrid = true;
  Owned grid(JUNK.Do(A.o, B.o));
  ASSERT_NE(scan.o, nullptr);
  ASSERT_NE(grid.o, nullptr);
  ASSERT_EQ(scan.o->nVertices, grid.o->nVertices);
  for (int v = 0; v < scan.o->nVertices; v++)
    EXPECT_EQ((scan.o->Vertices[v].Stok - grid.o->Vertices[v].Stok).NormeCarree(), 0.0f);
}

// ---- branching and two loops ----

class JunctionBranch : public testing::TestWithParam<bool> {};

// The trunk against two branch ends, the branches in either order in the
// second mesh (the bridge may start on either loop).
TEST_P(JunctionBranch, TrunkAgainstTwoBranches) {
  const bool rightFirst = GetParam();
  jfx::TubeShape trunk, left, right;
  trunk.n = 16;
  trunk.r = 2.0f;
  left.n = right.n = 12;
  left.r = right.r = 0.8f;
  left.yNear = right.yNear = 1.5f;
  left.yFar = right.yFar = 4;
  left.x = -1.1f;
  right.x = 1.1f;
  Owned A(jfx::Tube(trunk)), L(jfx::Tube(left)), R(jfx::Tube(right));
  Owned B(rightFirst ? jfx::Union({R.o, L.o}) : jfx::Union({L.o, R.o}));
  Owned J(JUNK.Do(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  ExpectRimCovered(J.o, A.o, 0, trunk.n, "trunk");
  ExpectRimCovered(J.o, B.o, 0, 12, "first branch");
  ExpectRimCovered(J.o, B.o, 25, 12, "second branch");
  ExpectClosedWeld({A.o, B.o, J.o}, rightFirst ? "branch_rl" : "branch_lr");
}

INSTANTIATE_TEST_SUITE_P(Orders, JunctionBranch, testing::Bool());

TEST(JunctionTwoLoops, EachLoopJoinsItsFacingLoop) {
  jfx::TubeShape a0, a1, b0, b1;
  a1.x = b1.x = 5;
  b0.yNear = b1.yNear = 1;
  b0.yFar = b1.yFar = 3;
  Owned A0(jfx::Tube(a0)), A1(jfx::Tube(a1)), B0(jfx::Tube(b0)), B1(jfx::Tube(b1));
  Owned A(jfx::Union({A0.o, A1.o})), B(jfx::Union({B1.o, B0.o}));
  Owned J(JUNK.Do(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  ExpectRimCovered(J.o, A.o, 0, 16, "first tube of the first");
  ExpectRimCovered(J.o, A.o, 33, 16, "second tube of the first");
  ExpectClosedWeld({A.o, B.o, J.o}, "two_loops");
}

TEST(JunctionTwoLoops, OverlappingLoopBoxesRefuse) {
  // Two concentric rims on each mesh: the inner loop lies inside the outer
  // loop's box.
  jfx::TubeShape a0, a1, b0, b1;
  a1.r = b1.r = 0.5f;
  b0.yNear = b1.yNear = 1;
  b0.yFar = b1.yFar = 3;
  Owned A0(jfx::Tube(a0)), A1(jfx::Tube(a1)), B0(jfx::Tube(b0)), B1(jfx::Tube(b1));
  Owned A(jfx::Union({A0.o, A1.o})), B(jfx::Union({B0.o, B1.o}));
  EXPECT_EQ(JUNK.Do(A.o, B.o), nullptr);
}

TEST(JunctionTwoLoops, LoopsBeyondTheSplitCopyRefuse) {
  jfx::TubeShape a0, a1, b0, b1;
  a0.n = 1100;
  a1.x = b1.x = 5;
  b0.yNear = b1.yNear = 1;
  b0.yFar = b1.yFar = 3;
  Owned A0(jfx::Tube(a0)), A1(jfx::Tube(a1)), B0(jfx::Tube(b0)), B1(jfx::Tube(b1));
  Owned A(jfx::Union({A0.o, A1.o})), B(jfx::Union({B0.o, B1.o}));
  EXPECT_EQ(JUNK.Do(A.o, B.o), nullptr);
}

struct BranchCase {
  int trunk, left, right;
  bool obstacle;  // a wall through the crotch
};

class JunctionCrotch : public testing::TestWithParam<BranchCase> {};

TEST_P(JunctionCrotch, SmallBranchLoops) {
  const BranchCase c = GetParam();
  jfx::TubeShape trunk, left, right;
  trunk.n = c.trunk;
  trunk.r = 2.0f;
  left.n = c.left;
  right.n = c.right;
  left.r = right.r = 0.8f;
  left.yNear = right.yNear = 1.5f;
  left.yFar = right.yFar = 4;
  left.x = -1.1f;
  right.x = 1.1f;
  Owned A(jfx::Tube(trunk)), L(jfx::Tube(left)), R(jfx::Tube(right));
  Owned wall(fx::Make({fx::V(0, 1.0f, -0.3f), fx::V(0, 1.0f, 0.3f), fx::V(0, 2.0f, 0)}, {0, 1, 2}));
  Owned B(c.obstacle ? jfx::Union({L.o, R.o, wall.o}) : jfx::Union({L.o, R.o}));
  Owned J(JUNK.Do(A.o, B.o));
  if (c.obstacle) {
    EXPECT_EQ(J.o, nullptr) << "a crotch triangle through a face refuses the junction";
    return;
  }
  ASSERT_NE(J.o, nullptr);
  ExpectRimCovered(J.o, A.o, 0, c.trunk, "trunk");
  // The crotch joins the two branch loops: some triangle has corners on both.
  bool joined = false;
  for (int f = 0; f < J.o->nFaces && !joined; f++) {
    int l = 0, r = 0;
    for (int k : {J.o->Faces[f].n0, J.o->Faces[f].n1, J.o->Faces[f].n2}) {
      const CVector& p = J.o->Vertices[k].Stok;
      if (std::fabs(p.y - 1.5f) < 1e-4f) (p.x < 0 ? l : r)++;
    }
    joined = l > 0 && r > 0;
  }
  EXPECT_TRUE(joined);
  ExpectClosedWeld({A.o, B.o, J.o}, "crotch_" + std::to_string(c.left) + "_" + std::to_string(c.right));
}

INSTANTIATE_TEST_SUITE_P(Loops, JunctionCrotch,
                         testing::Values(BranchCase{8, 4, 4, false}, BranchCase{8, 3, 4, false},
                                         BranchCase{16, 12, 12, true}));

// ---- border filtering and bridging ----

TEST(JunctionBorders, UnselectNonEdgesKeepsOnlyOpenBorders) {
  // A closed tetrahedron: nothing stays selected.
  Owned tet(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 1, 0), fx::V(0, 0, 1)}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));
  for (int v = 0; v < 4; v++) tet.o->Vertices[v].Fixed = 1;
  UnselectNonEdges(tet.o);
  for (int v = 0; v < 4; v++) EXPECT_EQ(tet.o->Vertices[v].Fixed, 0) << v;
  // A tube capped at its far end: the open near rim only.
  jfx::TubeShape t;
  Owned tube(jfx::Tube(t));
  for (int v = 0; v < tube.o->nVertices; v++) tube.o->Vertices[v].Fixed = 1;
  UnselectNonEdges(tube.o);
  int kept = 0;
  for (int v = 0; v < tube.o->nVertices; v++) kept += tube.o->Vertices[v].Fixed;
  EXPECT_EQ(kept, 16);
}

TEST(JunctionBorders, UnselectNonEdgesMatchesVtkBoundary) {
  if (!toolbox_test::have_module("vtk")) QOR_SKIP_OR_FAIL("python3 vtk is missing");
  jfx::TubeShape t;
  t.capFar = false;
  Owned tube(jfx::Tube(t));
  // Select every vertex; VTK names the boundary edges of the open tube.
  for (int v = 0; v < tube.o->nVertices; v++) tube.o->Vertices[v].Fixed = 1;
  std::ostringstream text;
  text << "v " << tube.o->nVertices << "\n";
  for (int v = 0; v < tube.o->nVertices; v++)
    text << tube.o->Vertices[v].Stok.x << " " << tube.o->Vertices[v].Stok.y << " " << tube.o->Vertices[v].Stok.z << "\n";
  text << "f " << tube.o->nFaces << "\n";
  for (int f = 0; f < tube.o->nFaces; f++)
    text << tube.o->Faces[f].n0 << " " << tube.o->Faces[f].n1 << " " << tube.o->Faces[f].n2 << "\n";
  const auto counts = toolbox_test::numbers<int>(
      toolbox_test::peer("edges " + toolbox_test::temp_file("junction_edges.txt", text.str())));
  ASSERT_EQ(int(counts.size()), tube.o->nFaces);
  UnselectNonEdges(tube.o);
  std::vector<int> onBoundary(size_t(tube.o->nVertices), 0);
  for (int f = 0; f < tube.o->nFaces; f++) {
    // A face with a boundary edge: its corners on that edge are boundary
    // vertices; on this tube every face has exactly one.
    if (counts[size_t(f)] == 0) continue;
    const CFace& F = tube.o->Faces[f];
    for (int c : {F.n0, F.n1, F.n2})
      if (std::fabs(tube.o->Vertices[c].Stok.y - 0) < 1e-6f || std::fabs(tube.o->Vertices[c].Stok.y + 2) < 1e-6f)
        onBoundary[size_t(c)] = 1;
  }
  for (int v = 0; v < tube.o->nVertices; v++) EXPECT_EQ(tube.o->Vertices[v].Fixed, onBoundary[size_t(v)]) << v;
}

TEST(JunctionBorders, BridgeOfAnOpenCylinderIsABandInAngleOrder) {
  // Shorter than wide: the angles are taken about the tube's axis.
  jfx::TubeShape t;
  t.capFar = false;
  t.selectFar = true;
  t.yFar = -1;
  Owned tube(jfx::Tube(t));
  tube.o->Faces[0].nT = 3;
  Owned r(UnselectNonEdgesMergeSingle(tube.o));
  ASSERT_NE(r.o, nullptr);
  EXPECT_LE(r.o->nFaces, 32);
  EXPECT_GE(r.o->nFaces, 30);
  for (int f = 0; f < r.o->nFaces; f++) {
    EXPECT_EQ(r.o->Faces[f].nT, 3);
    // Each triangle joins the two rims.
    float ymin = 1e9f, ymax = -1e9f;
    for (int c : {r.o->Faces[f].n0, r.o->Faces[f].n1, r.o->Faces[f].n2})
      ymin = std::fmin(ymin, r.o->Vertices[c].Stok.y), ymax = std::fmax(ymax, r.o->Vertices[c].Stok.y);
    EXPECT_FLOAT_EQ(ymax - ymin, 1.0f) << f;
  }
  // Loop A (1) and loop B (2) are the two rims.
  for (int v = 0; v < tube.o->nVertices; v++)
    EXPECT_EQ(tube.o->Vertices[v].Fixed, tube.o->Vertices[v].Fixed == 1 ? 1 : 2) << v;
  for (int v = 1; v < 16; v++) EXPECT_EQ(tube.o->Vertices[v].Fixed, tube.o->Vertices[0].Fixed) << v;
  for (int v = 17; v < 32; v++) EXPECT_EQ(tube.o->Vertices[v].Fixed, tube.o->Vertices[16].Fixed) << v;
  EXPECT_NE(tube.o->Vertices[0].Fixed, tube.o->Vertices[16].Fixed);
  // In angle order: numpy's arctan2 of the triangles' centres rises along
  // the band (the last one closes it past the start).
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3 numpy is missing");
  const auto angle = toolbox_test::numbers<double>(
      toolbox_test::peer("angles " + toolbox_test::temp_file("junction_angles.txt", TriangleText(r.o))));
  ASSERT_EQ(int(angle.size()), r.o->nFaces);
  int falls = 0;
  for (size_t k = 1; k < angle.size(); k++) falls += angle[k] < angle[k - 1] - 1e-6;
  EXPECT_LE(falls, 1) << testing::PrintToString(angle);
}

TEST(JunctionBorders, CoincidenceTests) {
  // Two triangles sharing the edge 1-2 through separate but coincident
  // vertices (4 at 1, 5 at 2); vertex 3 is only in the second.
  Owned o(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 0, 1), fx::V(1, 0, 1), fx::V(1, 0, 0), fx::V(0, 0, 1)},
                   {0, 1, 2, 4, 3, 5}));
  EXPECT_TRUE(IsInFace(o.o, 0, 4));
  EXPECT_FALSE(IsInFace(o.o, 0, 3));
  EXPECT_FALSE(IsInFace(o.o, 9, 0)) << "no such face";
  EXPECT_FALSE(NonLinkNonEdgesMergeSingle(o.o, 0, 5)) << "corners of one face";
  EXPECT_TRUE(NonLinkNonEdgesMergeSingle(o.o, 0, 3));
}

TEST(JunctionBorders, BridgeNeedsTwoLoops) {
  jfx::TubeShape t;
  Owned tube(jfx::Tube(t));
  EXPECT_EQ(UnselectNonEdgesMergeSingle(tube.o), nullptr);
}

TEST(JunctionBorders, ConvertLinearTag2KeepsTheSurvivorsFlag) {
  // Two triangles with a duplicated seam: the seam copies have flags 5 and 9.
  Owned o(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 0, 1), fx::V(1, 0, 0), fx::V(1, 0, 1), fx::V(0, 0, 1)},
                   {0, 1, 2, 3, 4, 5}));
  for (int v = 0; v < 6; v++) o.o->Vertices[v].Fixed = v == 3 ? 9 : v == 1 ? 5 : -2;
  Owned w(ConvertLinearTag2(o.o));
  ASSERT_NE(w.o, nullptr);
  EXPECT_EQ(w.o->nVertices, 4);
  int fives = 0, nines = 0, minus = 0;
  for (int v = 0; v < w.o->nVertices; v++) {
    fives += w.o->Vertices[v].Fixed == 5;
    nines += w.o->Vertices[v].Fixed == 9;
    minus += w.o->Vertices[v].Fixed == -2;
  }
  EXPECT_EQ(fives + nines, 1);
  EXPECT_EQ(minus, 3) << "sign-extended";
}

// ---- drivers ----

TEST(JunctionDrivers, TwoTubesJoinTheirNearEnds) {
  jfx::TubeShape sa, sb;
  sa.capFar = sb.capFar = false;
  sb.yNear = 1;
  sb.yFar = 3;
  Owned A(jfx::Tube(sa)), B(jfx::Tube(sb));
  Owned J(JunctionEdgesClose2(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  ExpectRimCovered(J.o, A.o, 0, 16, "near rim of the first");
  EXPECT_EQ(holders(J.o, A.o->Vertices[16].Stok, A.o->Vertices[17].Stok), 0) << "the far rim stays open";
  EXPECT_FLOAT_EQ(distminiU(A.o, fx::V(0, 1, 0)), -2.0f);
  EXPECT_FLOAT_EQ(distmaxiU(A.o, fx::V(0, 1, 0)), 0.0f);
}

TEST(JunctionDrivers, OneMeshAgainstTheUnionOfTwo) {
  jfx::TubeShape trunk, left, right;
  trunk.r = 2.0f;
  left.n = right.n = 12;
  left.r = right.r = 0.8f;
  left.yNear = right.yNear = 1.5f;
  left.yFar = right.yFar = 4;
  left.x = -1.1f;
  right.x = 1.1f;
  Owned T(jfx::Tube(trunk)), L(jfx::Tube(left)), R(jfx::Tube(right));
  Owned J(JunctionEdgesClose3(L.o, R.o, T.o));
  ASSERT_NE(J.o, nullptr);
  ExpectRimCovered(J.o, T.o, 0, 16, "trunk");
  EXPECT_EQ(JunctionEdgesClose3(L.o, R.o, nullptr), nullptr);
}

}  // namespace
