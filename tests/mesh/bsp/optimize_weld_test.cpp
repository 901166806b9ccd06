// The rebuilds after booleans: Degen's removal of degenerate faces (checked
// on a boolean result by admesh and by CGAL's own degenerate-face removal)
// and the coarse rebuild OEF_Function.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/optimize.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/admesh.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {

// Faces the mesh names by position: how many CGAL's removal of degenerate
// faces takes away from the mesh built of them.
size_t CgalDegenerateFaces(const CObject3D* o) {
  return cgal_peer::DegenerateFacesRemoved(cgal_peer::VerticesOf(*o, cgal_peer::Position::Stok));
}

// Six separate triangles: a good one, three degenerate ones and a good pair
// folded onto each other along a shared edge, then a good far one.
CObject3D* Spoiled() {
  solids::Soup s;
  const auto tri = [&s](CVector a, CVector b, CVector c) {
    const int n = int(s.p.size());
    s.p.insert(s.p.end(), {a, b, c});
    s.idx.insert(s.idx.end(), {n, n + 1, n + 2});
  };
  tri({0, 0, 0}, {0, 1, 0}, {1, 0, 0});                   // good
  tri({10, 0, 0}, {11, 0, 0}, {12, 0, 0});                // collinear corners
  tri({20, 0, 0}, {20, 1, 0}, {20 + SMALLF, 0, 0});       // an edge of SMALLF
  tri({30, 0, 0}, {30, 1, 0}, {31, 0, 0});                // folded: this one
  tri({31, 0, 0}, {30, 1, 0}, {30.3f, 0.3f, 0.05f});     // and its neighbour across the edge
  tri({40, 0, 0}, {40, 1, 3}, {41, 0, 0});                // good
  return solids::ToMesh(s);
}

TEST(Degen, RemovesDegenerateAndFoldedFaces) {
  CObject3D* o = Spoiled();
  o->nGroup = 4;
  CObject3D* r = Degen(o);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nFaces, 2);
  for (int f = 0; f < r->nFaces; f++) {
    // Only the good triangles' corners, at x 0 to 1 and 40 to 41.
    for (const CVertex* c : {r->Faces[f].v0, r->Faces[f].v1, r->Faces[f].v2})
      EXPECT_TRUE(c->Stok.x <= 1 || c->Stok.x >= 40) << f << " " << c->Stok.x;
    EXPECT_EQ(r->Faces[f].tag, 0);
    EXPECT_EQ(r->Faces[f].tag2, 0);
  }
  for (int v = 0; v < r->nVertices; v++) EXPECT_EQ(r->Vertices[v].tag, 0);
  EXPECT_EQ(o->nFaces, 6);  // the source stays
  solids::Release(r);
  solids::Release(o);
}

TEST(Degen, EdgeCases) {
  // Every face bad (a pair folded onto each other): the merged mesh goes
  // on unchanged.
  solids::Soup pair;
  pair.p = {{30, 0, 0}, {30, 1, 0}, {31, 0, 0}, {30.3f, 0.3f, 0.05f}};
  pair.idx = {0, 1, 2, 2, 1, 3};
  CObject3D* o = solids::ToMesh(pair);
  CObject3D* r = Degen(o);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nFaces, 2);
  solids::Release(r);
  solids::Release(o);
  // A weld that leaves no face: a copy.
  solids::Soup point;
  point.p = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  point.idx = {0, 1, 2};
  o = solids::ToMesh(point);
  r = Degen(o);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r, o);
  EXPECT_EQ(r->nFaces, 1);
  solids::Release(r);
  // A face naming a missing vertex: refused.
  o->Faces[0].n2 = 9;
  EXPECT_EQ(Degen(o), nullptr);
  solids::Release(o);
}

TEST(Degen, BooleanResultIsCleanForAdmeshAndCgal) {
  if (!admesh_installed()) QOR_SKIP_OR_FAIL("admesh is not installed");
  CObject3D* A = solids::ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}, 4));
  CObject3D* B = solids::ToMesh(solids::Sphere({0.9f, 0.6f, 0.55f}, 0.45f, 16, 24));
  // The box outside the sphere: its seams leave slivers that CGAL and
  // admesh find degenerate (2 and 8 faces of 955 when this was written).
  CBSPVolumic v;
  CObject3D* cut = v.Boolean(A, B, 2, 1.0f, -1.0f, true);
  ASSERT_NE(cut, nullptr);
  ASSERT_GT(cut->nFaces, 100);
  CObject3D* r = Degen(cut);
  ASSERT_NE(r, nullptr);
  ASSERT_GT(r->nFaces, 0);
  EXPECT_EQ(CgalDegenerateFaces(r), 0u);
  const AdmeshReport rep = admesh_report(r, std::string(QOR_BINARY_DIR) + "/degen_result.stl");
  EXPECT_EQ(rep.facets, r->nFaces);
  EXPECT_EQ(rep.degenerate, 0);
  for (CObject3D* o : {r, cut, A, B}) solids::Release(o);
}

// Four triangles fanned about the centre of a unit square.
CObject3D* FannedSquare() {
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 0, 0.5f}};
  s.idx = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  return solids::ToMesh(s);
}

TEST(OEF, CoarseRebuildAndRefusedFactor) {
  CObject3D* o = FannedSquare();
  std::strcpy(o->Name, "square");
  o->Coo = CVector{3, 4, 5};
  o->nGroup = 7;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 3, o->Faces[f].tag2 = 1;
  CObject3D* r = OEF_Function(o, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nFaces, 2);  // the fan merged into the square's two triangles
  EXPECT_STREQ(r->Name, "square");
  EXPECT_EQ(r->Coo.y, 4.0f);
  EXPECT_EQ(r->nGroup, 7);
  EXPECT_EQ(r->Modified, 1);
  for (int f = 0; f < r->nFaces; f++) EXPECT_EQ(r->Faces[f].tag + r->Faces[f].tag2, 0);
  solids::Release(r);
  // At scale 1,000 the weld reaches 0.01: two corners 0.005 apart merge.
  o->Vertices[4].Stok = CVector{0.005f, 0, 0};
  o->Faces[3].n1 = 4;
  r = OEF_Function(o, 1000);
  ASSERT_NE(r, nullptr);
  EXPECT_LT(r->nFaces, 4);
  solids::Release(r);
  // A factor of 0 would divide by it: a plain copy, every number a number.
  for (float f : {0.0f, std::nanf(""), INFINITY}) {
    r = OEF_Function(o, f);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, o);
    EXPECT_EQ(r->nFaces, o->nFaces);
    for (int v = 0; v < r->nVertices; v++) EXPECT_FALSE(std::isnan(r->Vertices[v].Stok.x)) << f;
    solids::Release(r);
  }
  solids::Release(o);
}

}  // namespace
