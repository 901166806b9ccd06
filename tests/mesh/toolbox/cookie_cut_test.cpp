// The cookie cutter and the plane cut: kept areas against CGAL's clip and
// shapely's polygon intersection, the quad joining, and full work arrays.
#include <gtest/gtest.h>

#include <string>

#include "cut_fixtures.h"
#include "mesh/toolbox/cookie_cut.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

using cut_test::AreaOf;
using cut_test::Cutter;
using cut_test::Grid;
using depth_test::Dispose;
using depth_test::MakeMesh;
using depth_test::Tri;

namespace {

// The surface area CGAL keeps on the positive side of the plane.
double CgalPositiveArea(const CObject3D* o, float a, float b, float c, float d) {
  // clip keeps the negative side: the plane is turned.
  const cgal_peer::Surface m = cgal_peer::ClipByPlane(cgal_peer::FromObject(*o), {-a, -b, -c, -d});
  EXPECT_TRUE(m.built);
  return m.area;
}

CObject3D* BoxMesh(float h) {
  std::vector<CVector> p;
  std::vector<Tri> f;
  depth_test::AddBox(p, f, {0.1f, -0.2f, 0.3f}, h);
  return MakeMesh(p, f);
}

// Two triangles of the square (x0, z0) .. (x1, z1) at height 1, wound
// like the grid's faces.
CObject3D* SquareCutter(float x0, float z0, float x1, float z1) {
  return Cutter({{x0, 1, z0}, {x1, 1, z0}, {x1, 1, z1}, {x0, 1, z1}}, {{0, 1, 2}, {0, 2, 3}});
}

}  // namespace

TEST(CookieCutPlane, KeptAreaMatchesCgalClip) {
  struct Case {
    const char* mesh;
    float a, b, c, d;
  } cases[] = {
      {"sphere", 0, 1, 0, 0.3f}, {"sphere", 0.6f, 0.8f, 0, -0.2f}, {"sphere", 0.3f, -0.5f, 0.81f, 0.45f},
      {"box", 1, 0, 0, 0.25f},   {"box", 0.48f, 0.6f, 0.64f, 0.1f},
  };
  for (const Case& k : cases) {
    CObject3D* o = std::string(k.mesh) == "sphere" ? depth_test::UvSphere(1.0f, 16, 24) : BoxMesh(0.7f);
    // No face is selected: the plane cut takes them all.
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
    CObject3D* r = CutByPlaneSelectedFaces(o, k.a, k.b, k.c, k.d);
    ASSERT_NE(r, nullptr) << k.mesh;
    const double want = CgalPositiveArea(o, k.a, k.b, k.c, k.d);
    EXPECT_NEAR(AreaOf(r), want, 1e-5 * want) << k.mesh << " plane " << k.a << " " << k.b << " " << k.c << " " << k.d;
    // Every work vertex becomes a result vertex, also those of removed pieces.
    EXPECT_GT(r->nVertices, o->nVertices);
    for (int i = 0; i < r->nFaces; i++) {
      const CFace& f = r->Faces[i];
      const CVector c = (r->Vertices[f.n0].Calc + r->Vertices[f.n1].Calc + r->Vertices[f.n2].Calc) * (1.0f / 3);
      EXPECT_GT(k.a * c.x + k.b * c.y + k.c * c.z + k.d, 0.0f);
    }
    Dispose(r);
    Dispose(o);
  }
}

TEST(CookieCutPlane, CentroidOnThePlaneIsNotKeptAndEmptyGivesNull) {
  CObject3D* flat = Grid(2, 1.0f);
  EXPECT_EQ(CutByPlaneSelectedFaces(flat, 0, 1, 0, 0), nullptr);
  CObject3D* empty = new CObject3D;
  empty->Init(3, 0);
  EXPECT_EQ(CutByPlaneSelectedFaces(empty, 0, 1, 0, 0), nullptr);
  Dispose(empty);
  Dispose(flat);
}

TEST(CookieCutFaces, TwoSelectedFacesCutAsOneQuad) {
  CObject3D* grid = Grid(8, 0.5f);
  CObject3D* cutter = SquareCutter(0.75f, 0.6f, 3.1f, 2.9f);
  cutter->Faces[0].tag = cutter->Faces[1].tag = 1;
  CObject3D* joined = CutByObjSelectedFaces(grid, cutter);
  CObject3D* apart = CutByObjSelectedFacesQuad(grid, cutter);
  ASSERT_NE(joined, nullptr);
  ASSERT_NE(apart, nullptr);
  const double want = (3.1 - 0.75) * (2.9 - 0.6);
  EXPECT_NEAR(AreaOf(joined), want, 1e-5 * want);
  EXPECT_NEAR(AreaOf(apart), want, 1e-5 * want);
  // The quad's prism makes no seam along the diagonal: one pass, fewer
  // pieces than the two face prisms.
  EXPECT_LT(joined->nFaces, apart->nFaces);
  EXPECT_EQ(cutter->Faces[0].tag3, 1);
  EXPECT_EQ(cutter->Faces[1].tag3, 1);
  Dispose(joined);
  Dispose(apart);
  Dispose(cutter);
  Dispose(grid);
}

TEST(CookieCutFaces, AreaMatchesShapelyForATurnedQuad) {
  if (!qor_test::have_python_modules("shapely")) QOR_SKIP_OR_FAIL("no shapely");
  CObject3D* grid = Grid(10, 0.4f);
  // A quad turned about y, partly off the grid.
  const std::vector<CVector> q = {{1.0f, 1, -0.5f}, {4.6f, 1, 0.9f}, {3.3f, 1, 4.4f}, {-0.3f, 1, 2.9f}};
  // Wound like the grid's faces, so that the prism's inside is the quad.
  CObject3D* cutter = Cutter(q, {{0, 1, 2}, {0, 2, 3}});
  cutter->Faces[0].tag = cutter->Faces[1].tag = 1;
  CObject3D* r = CutByObjSelectedFaces(grid, cutter);
  ASSERT_NE(r, nullptr);
  std::string poly;
  for (const CVector& p : q) poly += "(" + std::to_string(p.x) + "," + std::to_string(p.z) + "),";
  const std::string out = qor_test::run_output(
      "/usr/bin/python3 -c 'from shapely.geometry import Polygon, box; print(repr(Polygon([" + poly +
      "]).intersection(box(0, 0, 4, 4)).area))'");
  const double want = std::stod(out);
  EXPECT_NEAR(AreaOf(r), want, 1e-5 * want);
  Dispose(r);
  Dispose(cutter);
  Dispose(grid);
}

TEST(CookieCutFaces, UnselectedCoplanarNeighbourIsJoined) {
  CObject3D* grid = Grid(8, 0.5f);
  // A strip of four faces, faces 0 and 2 selected. Face 0's first
  // qualifying neighbour (across v1-v2) is face 3, unselected: their quad
  // is one pass. Face 2's only neighbour is then used, so it cuts alone,
  // and face 1 is covered by neither.
  CObject3D* cutter = Cutter({{0.3f, 1, 0.3f}, {1.9f, 1, 0.3f}, {1.9f, 1, 1.7f}, {0.3f, 1, 1.7f}, {3.4f, 1, 0.3f},
                              {3.4f, 1, 1.7f}},
                             {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}});
  cutter->Faces[0].tag = 1;
  cutter->Faces[2].tag = 1;
  CObject3D* r = CutByObjSelectedFaces(grid, cutter);
  ASSERT_NE(r, nullptr);
  const double want = (3.4 - 0.3) * (1.7 - 0.3) - 0.5 * (1.9 - 0.3) * (1.7 - 0.3);
  EXPECT_NEAR(AreaOf(r), want, 1e-5 * want);
  const int tag3[4] = {1, 0, 1, 1};
  for (int i = 0; i < 4; i++) EXPECT_EQ(cutter->Faces[i].tag3, tag3[i]) << i;
  Dispose(r);
  Dispose(cutter);
  Dispose(grid);
}

TEST(CookieCutFaces, ThreeFacesMergeWithoutJoining) {
  CObject3D* grid = Grid(8, 0.5f);
  CObject3D* cutter = Cutter({{0.3f, 1, 0.3f}, {1.9f, 1, 0.3f}, {1.9f, 1, 1.7f}, {0.3f, 1, 1.7f}, {3.4f, 1, 0.3f},
                              {3.4f, 1, 1.7f}},
                             {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}});
  cutter->Faces[0].tag = cutter->Faces[1].tag = cutter->Faces[2].tag = 1;
  CObject3D* r = CutByObjSelectedFaces(grid, cutter);
  ASSERT_NE(r, nullptr);
  const double want = (1.9 - 0.3) * (1.7 - 0.3) + 0.5 * (3.4 - 1.9) * (1.7 - 0.3);
  EXPECT_NEAR(AreaOf(r), want, 1e-5 * want);
  EXPECT_EQ(cutter->Faces[3].tag3, 0);
  Dispose(r);
  // No selected face: nothing to cut.
  for (int i = 0; i < cutter->nFaces; i++) cutter->Faces[i].tag = 0;
  EXPECT_EQ(CutByObjSelectedFaces(grid, cutter), nullptr);
  Dispose(cutter);
  Dispose(grid);
}

TEST(CookieCutFaces, FullWorkArraysYieldNothing) {
  // 4,096 vertices and 7,938 faces fit the 8,192 entries, but each edge
  // plane of a face crosses a whole row of cells: more pieces than the 254
  // entries left.
  CObject3D* grid = Grid(63, 0.1f);
  CObject3D* small = SquareCutter(1.05f, 1.05f, 1.33f, 1.33f);
  small->Faces[0].tag = 1;
  EXPECT_EQ(CutByObjSelectedFacesQuad(grid, small), nullptr);
  // The same face over a grid of 800 faces has room: it cuts.
  CObject3D* fits = Grid(20, 0.1f);
  CObject3D* r = CutByObjSelectedFacesQuad(fits, small);
  Dispose(fits);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(AreaOf(r), 0.5 * 0.28 * 0.28, 1e-5);
  Dispose(r);
  // More vertices than the arrays hold: no pass at all.
  CObject3D* huge = Grid(100, 0.05f);
  EXPECT_EQ(CutByObjSelectedFacesQuad(huge, small), nullptr);
  Dispose(huge);
  Dispose(small);
  Dispose(grid);
}
