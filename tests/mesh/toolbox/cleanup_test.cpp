// Clean-up and measures: unused vertices against CGAL's isolated-vertex
// removal, thin-part marks against scipy's ball query, the shortest edge
// against numpy, the deletion of marked vertices read back by admesh, and
// the NaN placement, snap and inverted copy on small cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <sstream>

#include "groups_fixtures.h"
#include "mesh/toolbox/cleanup.h"
#include "peers.h"
#include "tests/support/admesh.h"
#include "tests/support/cgal/cgal_peer.h"

namespace cleanup_test {

using groups_test::mesh;
using Tri = std::array<int, 3>;

std::string weld_peer(const std::string& args) {
  return qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/weld_peers.py " + args);
}

// The vertices CGAL keeps when it removes the isolated ones (every vertex
// its own point, the faces as they are wound).
size_t cgal_kept_vertices(const CObject3D* o) {
  return cgal_peer::VerticesLeftWithoutIsolated(cgal_peer::VerticesOf(*o, cgal_peer::Position::Stok, true));
}

TEST(CleanupVertices, UnusedGoAsInCgal) {
  // A grid with loose vertices among its own, and a mesh without faces.
  CObject3D* g = groups_test::grid(3, 2);
  std::vector<CVector> p;
  for (int i = 0; i < g->nVertices; i++) p.push_back(g->Vertices[i].Stok);
  std::vector<Tri> t;
  for (int f = 0; f < g->nFaces; f++) t.push_back({g->Faces[f].n0 + 1, g->Faces[f].n1 + 1, g->Faces[f].n2 + 1});
  p.insert(p.begin(), CVector{9, 9, 9});
  p.push_back({7, 7, 7});
  groups_test::dispose(g);
  CObject3D* o = mesh(p, t);
  const size_t want = cgal_kept_vertices(o);
  CleanVertices(o);
  EXPECT_EQ(size_t(o->nVertices), want);
  EXPECT_EQ(o->nVertices, int(p.size()) - 2);
  // Kept in order, faces on the same positions.
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].v0->Stok.x, p[size_t(t[size_t(f)][0])].x);
  groups_test::dispose(o);

  CObject3D* bare = mesh({{0, 0, 0}, {1, 0, 0}}, {});
  CleanVertices(bare);
  EXPECT_EQ(bare->nVertices, 0);
  groups_test::dispose(bare);
}

TEST(CleanupVertices, AllUsedKeepOrderAndTagTheirIndex) {
  CObject3D* o = groups_test::grid(2, 2);
  std::vector<float> xs;
  for (int i = 0; i < o->nVertices; i++) xs.push_back(o->Vertices[i].Stok.x + 10 * o->Vertices[i].Stok.z);
  CleanVertices(o);
  ASSERT_EQ(size_t(o->nVertices), xs.size());
  for (int i = 0; i < o->nVertices; i++) {
    EXPECT_EQ(o->Vertices[i].tag, i);
    EXPECT_EQ(o->Vertices[i].Stok.x + 10 * o->Vertices[i].Stok.z, xs[size_t(i)]);
  }
  groups_test::dispose(o);
}

// Two n x n sheets `gap` apart in y, the upper facing up, the lower down,
// or one sheet alone.
CObject3D* sheets(int n, float gap, bool both) {
  std::vector<CVector> p;
  std::vector<Tri> t;
  for (int s = 0; s < (both ? 2 : 1); s++) {
    const int base = int(p.size());
    for (int j = 0; j <= n; j++)
      for (int i = 0; i <= n; i++) p.push_back({0.1f * float(i), s ? gap : 0.0f, 0.1f * float(j)});
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) t.push_back({base + j * (n + 1) + i, base + j * (n + 1) + i + 1, base + (j + 1) * (n + 1) + i});
  }
  CObject3D* o = mesh(p, t);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Norm = CVector{0, o->Vertices[v].Stok.y > 0 ? 1.0f : -1.0f, 0};
  return o;
}

std::vector<int> marks(const CObject3D* o) {
  std::vector<int> m;
  for (int v = 0; v < o->nVertices; v++) m.push_back(o->Vertices[v].Fixed);
  return m;
}

std::vector<int> scipy_thin(const CObject3D* o, float r) {
  std::ostringstream s;
  s.precision(9);
  s << o->nVertices << "\n";
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& x = o->Vertices[v];
    s << x.Stok.x << " " << x.Stok.y << " " << x.Stok.z << " " << x.Norm.x << " " << x.Norm.y << " " << x.Norm.z << "\n";
  }
  std::ostringstream args;
  args << "thin " << toolbox_test::temp_file("thin.txt", s.str()) << " " << r;
  return toolbox_test::numbers<int>(weld_peer(args.str()));
}

TEST(CleanupThinParts, MarksBothSidesOfAThinWall) {
  struct Case {
    const char* name;
    bool both;
    float r;
    int marked;  // -1: every vertex
  };
  for (const Case& c : {Case{"r 0.05", true, 0.05f, -1}, Case{"r 0.005", true, 0.005f, 0},
                        Case{"flat sheet", false, 1.0f, 0}}) {
    SCOPED_TRACE(c.name);
    CObject3D* o = sheets(4, 0.01f, c.both);
    SelectVerticesFromRadiusCLoseAndCompletion(o, c.r);
    const std::vector<int> m = marks(o);
    int count = 0;
    for (int x : m) count += x;
    EXPECT_EQ(count, c.marked < 0 ? o->nVertices : c.marked);
    for (int v = 0; v < o->nVertices; v++) EXPECT_EQ(o->Vertices[v].mark, 0);
    groups_test::dispose(o);
  }
}

TEST(CleanupThinParts, AllAtTheOriginShareOneCell) {
  CObject3D* o = mesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
  o->Vertices[0].Norm = {0, 1, 0};
  o->Vertices[1].Norm = {0, -1, 0};
  o->Vertices[2].Norm = {0, 1, 0};
  SelectVerticesFromRadiusCLoseAndCompletion(o, 0.1f);
  EXPECT_EQ(marks(o), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(o->Vertices[0].tag, o->Vertices[1].tag);
  // A position that is not a number gets a cell of its own and no mark.
  o->Vertices[2].Stok.x = std::numeric_limits<float>::quiet_NaN();
  SelectVerticesFromRadiusCLoseAndCompletion(o, 0.1f);
  EXPECT_EQ(o->Vertices[2].Fixed, 0);
  groups_test::dispose(o);
}

TEST(CleanupThinParts, MarksAreScipyPairsWithinACell) {
  if (!toolbox_test::have_module("scipy.spatial")) QOR_SKIP_OR_FAIL("python3-scipy missing");
  // Inside one cell (a small patch far from the origin, where the cells are
  // large): equal to scipy's pairs. Over the whole radius: a subset.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  for (bool oneCell : {true, false}) {
    SCOPED_TRACE(oneCell ? "one cell" : "whole grid");
    std::vector<CVector> p;
    for (int i = 0; i < 400; i++) {
      const CVector q{u(rng), u(rng), u(rng)};
      p.push_back(oneCell ? CVector{10.2f + 0.05f * q.x, 10.2f + 0.05f * q.y, 10.2f + 0.05f * q.z} : q);
    }
    p.push_back({-10.5f, -10.5f, -10.5f});  // sets the radius far out
    CObject3D* o = mesh(p, {});
    for (int v = 0; v < o->nVertices; v++) {
      CVector n{u(rng), u(rng), u(rng)};
      n.Normalise();
      o->Vertices[v].Norm = n;
    }
    const float r = oneCell ? 0.02f : 0.3f;
    SelectVerticesFromRadiusCLoseAndCompletion(o, r);
    const std::vector<int> want = scipy_thin(o, r), got = marks(o);
    ASSERT_EQ(want.size(), got.size());
    int marked = 0;
    for (size_t i = 0; i < got.size(); i++) {
      if (oneCell) EXPECT_EQ(got[i], want[i]) << i;
      else EXPECT_LE(got[i], want[i]) << i;
      marked += got[i];
    }
    EXPECT_GT(marked, 10);
    groups_test::dispose(o);
  }
}

TEST(CleanupNaNPlacement, OnlyANaNPlacementRepairs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (bool placementNaN : {false, true}) {
    SCOPED_TRACE(placementNaN ? "NaN placement" : "sound placement");
    CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {nan, 0, 0}}, {{0, 2, 1}, {0, 3, 1}});
    o->Coo = {1, 2, 3};
    if (placementNaN) o->Rot.y = nan;
    EXPECT_EQ(CleanNaNCoo(o), placementNaN);
    EXPECT_FALSE(std::isnan(o->Rot.y));
    EXPECT_EQ(o->Coo.z, 3.0f);
    EXPECT_EQ(o->nFaces, placementNaN ? 1 : 2);  // the mesh's NaN goes only with the placement's
    groups_test::dispose(o);
  }
}

TEST(CleanupFitClose, LooseVertexSnapsGridStays) {
  CObject3D* g = groups_test::grid(3, 3);
  std::vector<CVector> p;
  for (int i = 0; i < g->nVertices; i++) p.push_back(g->Vertices[i].Stok);
  std::vector<Tri> t;
  for (int f = 0; f < g->nFaces; f++) t.push_back({g->Faces[f].n0, g->Faces[f].n1, g->Faces[f].n2});
  groups_test::dispose(g);
  p.push_back({1.001f, 0, 1});  // 0.001 from grid vertex (1, 0, 1)
  CObject3D* o = mesh(p, t);
  FitCloseVertices(o);
  int atOne = 0;
  std::set<std::pair<float, float>> places;
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& q = o->Vertices[v].Stok;
    atOne += q.x == 1.0f && q.z == 1.0f;
    places.insert({q.x, q.z});
  }
  // The grid vertex, visited first, pulls the loose one onto it; the 16
  // grid places, 1 apart, stay apart.
  EXPECT_EQ(places.size(), 16u);
  EXPECT_EQ(atOne, 2);
  groups_test::dispose(o);
}

TEST(CleanupDeleteMarked, NoneAllAndSomeAdmesh) {
  // No mark: no face goes, the loose vertex does.
  CObject3D* o = groups_test::cubes(1);
  const int faces = o->nFaces;
  CleanVertices(o);
  DeleteVerticesSelected(o);
  EXPECT_EQ(o->nFaces, faces);
  // Every vertex marked: nothing left to keep, the mesh stays.
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = 1;
  DeleteVerticesSelected(o);
  EXPECT_EQ(o->nFaces, faces);
  groups_test::dispose(o);

  CObject3D* bare = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}}, {{0, 2, 1}});
  DeleteVerticesSelected(bare);
  EXPECT_EQ(bare->nFaces, 1);
  EXPECT_EQ(bare->nVertices, 3);
  groups_test::dispose(bare);

  // A closed grid solid (two cubes) with one cube's vertices marked: admesh
  // reads the rest as one whole part.
  CObject3D* two = groups_test::cubes(2);
  for (int v = 0; v < two->nVertices; v++) two->Vertices[v].Fixed = two->Vertices[v].Stok.x > 1.5f;
  DeleteVerticesSelected(two);
  EXPECT_EQ(two->nFaces, 12);
  const bool admesh = admesh_installed();
  if (admesh) {
    const AdmeshReport r = admesh_report(two, testing::TempDir() + "cleanup_delete.stl");
    EXPECT_EQ(r.facets, 12);
    EXPECT_EQ(r.disconnected, 0);
    EXPECT_EQ(r.parts, 1);
    EXPECT_NEAR(r.volume, 1.0f, 1e-4f);
  }
  groups_test::dispose(two);
  if (!admesh) QOR_SKIP_OR_FAIL("admesh is not installed");
}

TEST(CleanupNegative, InvertsRadiallyAndKeepsTheUndefinedCases) {
  // Vertices at 1, 2 and 3 from the origin (m 1, R 3): 3 goes to m, 1 to
  // m + 1, 2 to m + 1/2; the winding is reversed, the argument unchanged.
  CObject3D* o = mesh({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, {{0, 1, 2}});
  CObject3D* n = NegativeMesh(o);
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->Vertices[0].Stok.x, 2.0f, 1e-6f);
  EXPECT_NEAR(n->Vertices[1].Stok.y, 1.5f, 1e-6f);
  EXPECT_NEAR(n->Vertices[2].Stok.z, 1.0f, 1e-6f);
  EXPECT_EQ(n->Faces[0].n1, 2);
  EXPECT_EQ(o->Vertices[2].Stok.z, 3.0f);
  groups_test::dispose(n);
  groups_test::dispose(o);
  // A vertex at the origin has no direction: it stays there (and m is 0).
  CObject3D* withOrigin = mesh({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {0, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
  n = NegativeMesh(withOrigin);
  EXPECT_EQ(n->Vertices[3].Stok.NormeCarree(), 0.0f);
  EXPECT_NEAR(n->Vertices[0].Stok.x, 2.0f / 3.0f, 1e-6f);
  groups_test::dispose(n);
  groups_test::dispose(withOrigin);
  // All vertices at one distance (R = m): the inverted copy, unmoved.
  CObject3D* sphere = mesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
  n = NegativeMesh(sphere);
  for (int v = 0; v < 3; v++) EXPECT_EQ(n->Vertices[v].Stok.NormeCarree(), 1.0f);
  EXPECT_EQ(n->Faces[0].n1, 2);
  groups_test::dispose(n);
  groups_test::dispose(sphere);
}

TEST(CleanupShortestEdge, EqualsNumpy) {
  CObject3D* bare = mesh({{0, 0, 0}}, {});
  EXPECT_EQ(minDistanceVerticesFaces(bare), 100000.0f);
  groups_test::dispose(bare);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<CVector> p;
  std::vector<Tri> t;
  for (int f = 0; f < 300; f++) {
    for (int k = 0; k < 3; k++) p.push_back({u(rng), u(rng), u(rng)});
    t.push_back({3 * f, 3 * f + 1, 3 * f + 2});
  }
  p[4] = p[3];  // one edge of length 0, not counted
  CObject3D* o = mesh(p, t);
  if (!toolbox_test::have_module("numpy")) {
    groups_test::dispose(o);
    QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  }
  {
    std::ostringstream s;
    s.precision(9);
    s << o->nFaces << "\n";
    for (int f = 0; f < o->nFaces; f++) {
      for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
        s << o->Vertices[c].Stok.x << " " << o->Vertices[c].Stok.y << " " << o->Vertices[c].Stok.z << " ";
      s << "\n";
    }
    const std::vector<float> want =
        toolbox_test::numbers<float>(weld_peer("edges " + toolbox_test::temp_file("edges.txt", s.str()) + " " + std::to_string(SMALLF)));
    ASSERT_EQ(want.size(), 1u);
    EXPECT_NEAR(minDistanceVerticesFaces(o), want[0], 1e-6f);
  }
  groups_test::dispose(o);
}

}  // namespace cleanup_test
