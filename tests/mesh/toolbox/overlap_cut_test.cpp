// Cutting a mesh along the faces of another: the single cuts, and the
// kept area of a cut triangle against shapely's difference.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "groups_fixtures.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/overlap_cut.h"
#include "peers.h"

namespace {

using namespace groups_test;

// The engine's triangles run clockwise seen from their normal (the
// collision test relies on it): the corners are swapped after the normals
// were taken from the counter-clockwise order.
void clockwise(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    std::swap(f.n1, f.n2);
    f.NormCalc = f.Norm;
  }
  o->SetFaces();
}

// A closed box (8 shared corners, 12 faces, normals outward).
CObject3D* box(const CVector& lo, const CVector& hi) {
  std::vector<CVector> p;
  for (int i = 0; i < 8; i++) p.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<std::array<int, 3>> t;
  for (auto& f : q) t.push_back({f[0], f[1], f[2]}), t.push_back({f[0], f[2], f[3]});
  CObject3D* o = mesh(p, t);
  clockwise(o);
  return o;
}

CObject3D* triangle(const CVector& a, const CVector& b, const CVector& c) {
  CObject3D* o = mesh({a, b, c}, {{0, 1, 2}});
  clockwise(o);
  return o;
}

float area(const CObject3D* o) {
  float s = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    s += 0.5f * cross(o->Vertices[f.n1].Stok - o->Vertices[f.n0].Stok, o->Vertices[f.n2].Stok - o->Vertices[f.n0].Stok).Norme();
  }
  return s;
}

TEST(OverlapCut, OneCornerInFrontAndACornerOnThePlane) {
  CObject3D* B = box({0, -1, -1}, {1, 1, 1});
  B->Calculate();
  // Face 8 of the box lies in x = 0 facing -x.
  ASSERT_FLOAT_EQ(B->Faces[8].NormCalc.x, -1.0f);
  CObject3D* W = triangle({-1, 0, 0}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f});
  W->Calculate();
  EXPECT_FALSE(InOutFaceObject(W, 0, B, 8, -1));
  EXPECT_TRUE(CutFaceObject(W, 0, B, 8, -1));
  ASSERT_EQ(W->nFaces, 4);
  ASSERT_EQ(W->nVertices, 5);
  EXPECT_EQ(W->Faces[0].tag, 0);
  EXPECT_FLOAT_EQ(W->Vertices[0].Mass, 1.0f);  // the front corner's distance
  EXPECT_FLOAT_EQ(W->Vertices[3].Stok.x, 0.0f);
  EXPECT_FLOAT_EQ(W->Vertices[4].Stok.x, 0.0f);
  // The front piece is the lone corner's triangle, wholly in front.
  W->Calculate();
  EXPECT_TRUE(InOutFaceObject(W, 1, B, 8, -1));
  EXPECT_FALSE(InOutFaceObject(W, 2, B, 8, -1));
  float pieces = 0;
  for (int f = 1; f < 4; f++) {
    const CFace& F = W->Faces[f];
    pieces += 0.5f * cross(W->Vertices[F.n1].Stok - W->Vertices[F.n0].Stok, W->Vertices[F.n2].Stok - W->Vertices[F.n0].Stok).Norme();
    EXPECT_EQ(F.tag, 1);
  }
  EXPECT_NEAR(pieces, 0.75f, 1e-5f);
  dispose(W);
  // A corner exactly on the plane counts as in front: a face in front
  // touching the plane at a corner is not cut, but the distances are
  // written.
  W = triangle({0, 0, 0}, {-0.5f, 0, 0.5f}, {-0.5f, 0, -0.5f});
  W->Calculate();
  W->Vertices[1].Mass = 9;
  EXPECT_FALSE(CutFaceObject(W, 0, B, 8, -1));
  EXPECT_EQ(W->nFaces, 1);
  EXPECT_FLOAT_EQ(W->Vertices[1].Mass, 0.5f);
  EXPECT_FALSE(CutFaceObject(W, 3, B, 8, -1));
  dispose(W);
  dispose(B);
}

TEST(OverlapCut, KeptAreaMatchesShapely) {
  // A big triangle in y = 0 through a box standing across it: the part
  // inside the box's cross-section goes, the rest stays.
  CObject3D* A = triangle({-1, 0, -1}, {-1, 0, 3}, {3, 0, -1});
  CObject3D* B = box({0.1f, -0.5f, 0.2f}, {0.9f, 0.5f, 0.7f});
  CObject3D* R = TreatmentFacesOverlap(A, B);
  ASSERT_NE(R, nullptr);
  ASSERT_NE(R, A);
  EXPECT_GT(R->nFaces, 1);
  for (int i = 0; i < R->nFaces; i++) {
    const CFace& f = R->Faces[i];
    const CVector c = (R->Vertices[f.n0].Stok + R->Vertices[f.n1].Stok + R->Vertices[f.n2].Stok) * (1.0f / 3);
    EXPECT_FALSE(c.x > 0.1001f && c.x < 0.8999f && c.z > 0.2001f && c.z < 0.6999f) << "a piece inside the box";
  }
  float want = 8.0f - 0.8f * 0.5f;
  if (toolbox_test::have_module("shapely")) {
    const std::string out = qor_test::run_output(
        toolbox_test::python() +
        " -c \"from shapely.geometry import Polygon, box; "
        "print(Polygon([(-1,-1),(-1,3),(3,-1)]).difference(box(0.1,0.2,0.9,0.7)).area)\"");
    want = std::stof(out);
  } else if (qor_test::skips_fail()) {
    ADD_FAILURE() << "python3-shapely is not installed";
  }
  EXPECT_NEAR(area(R), want, 1e-5f * want);
  dispose(R);
  // Boxes that overlap without crossing: a copy of A.
  CObject3D* C = box({0.1f, 0.1f, 0.2f}, {0.9f, 0.5f, 0.7f});
  R = TreatmentFacesOverlap(A, C);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->nFaces, 1);
  EXPECT_NEAR(area(R), 8.0f, 1e-5f);
  dispose(R);
  EXPECT_EQ(TreatmentFacesOverlap(A, nullptr), nullptr);
  dispose(C);
  dispose(B);
  dispose(A);
}

TEST(OverlapCut, TwoPlanesCutEveryPiece) {
  // A thin slab crossing the triangle: two walls of it (x = 0.4 and 0.6)
  // cross; the strip between them goes.
  CObject3D* A = triangle({-1, 0, -1}, {-1, 0, 3}, {3, 0, -1});
  CObject3D* B = box({0.4f, -0.5f, -5}, {0.6f, 0.5f, 5});
  CObject3D* R = TreatmentFacesOverlap(A, B);
  ASSERT_NE(R, nullptr);
  // The triangle's width in z at x is 2 - x + 1 = 3 - x: the strip's area
  // is the integral of (3 - x) over 0.4..0.6.
  const float strip = 0.2f * 3 - (0.36f - 0.16f) / 2;
  EXPECT_NEAR(area(R), 8.0f - strip, 1e-4f);
  dispose(R);
  dispose(B);
  dispose(A);
}

}  // namespace
