// Spherical flattening of the mapping and the small mapping tools; the
// spherical coordinates against numpy's arcsin and arctan2.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "depth_fixtures.h"
#include "mesh/toolbox/sphere_mapping.h"
#include "peers.h"

namespace sphere_mapping_test {

using depth_test::Dispose;
using depth_test::MakeMesh;

TEST(SphereMapping, DirectionsEqualNumpy) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-3, 3);
  std::vector<CVector> p;
  for (int i = 0; i < 200; i++) p.push_back({d(rng), d(rng), d(rng)});
  // Points on the axes and the seam planes.
  for (CVector q : {CVector{0, 1, 0}, CVector{0, -2, 0}, CVector{1, 0, 0}, CVector{0, 0, 1}, CVector{-1, 0, 0},
                    CVector{0, 0, -1}, CVector{1, 1, 0}, CVector{0, 1, 1}})
    p.push_back(q);
  std::ostringstream text;
  text.precision(9);
  for (const CVector& q : p) text << q.x << " " << q.y << " " << q.z << "\n";
  const std::string in = toolbox_test::temp_file("sphere_points.txt", text.str());
  for (int axis = 0; axis < 3; axis++) {
    CObject3D* o = MakeMesh(p, {});
    MappingBdCyl(o, axis);
    const auto ref = toolbox_test::numbers<double>(depth_test::Peer("sphere " + in + " " + std::to_string(axis)));
    ASSERT_EQ(ref.size(), 2 * p.size());
    for (size_t i = 0; i < p.size(); i++) {
      EXPECT_NEAR(o->Vertices[i].Map.x, ref[2 * i], 1e-6) << axis << " " << i;
      // On the poles the longitude is a convention (3/4 here, 0 for
      // arctan2); elsewhere it wraps: 1 and 0 are one meridian.
      const CVector& q = p[i];
      const float P = axis == 0 ? q.z : axis == 1 ? q.x : q.y, R = axis == 0 ? q.x : axis == 1 ? q.y : q.z;
      if (P == 0 && R == 0) continue;
      const double dv = std::fabs(o->Vertices[i].Map.y - ref[2 * i + 1]);
      EXPECT_LT(std::min(dv, 1 - dv), 1e-6) << axis << " " << i;
    }
    Dispose(o);
  }
}

TEST(SphereMapping, OriginAndOtherAxes) {
  CObject3D* o = MakeMesh({{0, 0, 0}, {1, 2, 3}}, {});
  o->Vertices[1].Map = {7, 7};
  MappingBdCyl(o, 1);
  EXPECT_EQ(o->Vertices[0].Map.x, 0.5f);
  EXPECT_EQ(o->Vertices[0].Map.y, 0.0f);
  o->Vertices[1].Map = {7, 7};
  MappingBdCyl(o, 3);
  MappingBd(o, 5);
  EXPECT_EQ(o->Vertices[1].Map.x, 7.0f);
  Dispose(o);
  EXPECT_FLOAT_EQ(MappingLongitude(1, 0), 1.5707964f);
  EXPECT_FLOAT_EQ(MappingLongitude(-1, 0), 4.712389f);
  EXPECT_FLOAT_EQ(MappingLongitude(0, -1), 3.1415927f);
}

TEST(SphereMapping, FlattenedSphereFitsTheUnitSquareWithoutSeamFaces) {
  for (int variant : {0, 1}) {
    CObject3D* o = depth_test::UvSphere(2, 12, 24);
    const int before = o->nVertices;
    MapAplatir(o, 1, variant);
    EXPECT_GT(o->nVertices, before) << "the seam's vertices are split";
    for (int v = 0; v < o->nVertices; v++) {
      const CVector2& m = o->Vertices[v].Map;
      ASSERT_TRUE(m.x >= 0 && m.x <= 1 && m.y >= 0 && m.y <= 1) << variant << " " << v;
    }
    if (variant == 0) {
      for (int f = 0; f < o->nFaces; f++) {
        const CFace& F = o->Faces[f];
        const CVector2 a = F.v0->Map, b = F.v1->Map, c = F.v2->Map;
        EXPECT_LE(std::fmax(std::fabs(a.y - b.y), std::fmax(std::fabs(b.y - c.y), std::fabs(c.y - a.y))), 0.75f);
        EXPECT_LE(std::fmax(std::fabs(a.x - b.x), std::fmax(std::fabs(b.x - c.x), std::fabs(c.x - a.x))), 0.75f);
      }
    }
    EXPECT_EQ(o->Modified, 1);
    Dispose(o);
  }
}

CObject3D* Triangle(CVector2 a, CVector2 b, CVector2 c) {
  CObject3D* o = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  o->Vertices[0].Map = a, o->Vertices[1].Map = b, o->Vertices[2].Map = c;
  return o;
}

TEST(SeamSplitting, OnlyStraddlingCornersAreCopied) {
  CObject3D* calm = Triangle({0.1f, 0.1f}, {0.5f, 0.6f}, {0.8f, 0.3f});
  EXPECT_FALSE(DoubleVerticesTagDegen(calm));
  EXPECT_EQ(calm->nVertices, 3);
  Dispose(calm);
  // v = 0.9, 0.9, 0.1: the first corner above 0.75 is copied, then the
  // second in the next call, then nothing straddles.
  CObject3D* o = Triangle({0.2f, 0.9f}, {0.3f, 0.9f}, {0.4f, 0.1f});
  EXPECT_TRUE(DoubleVerticesTagDegen(o));
  EXPECT_EQ(o->nVertices, 4);
  EXPECT_EQ(o->Faces[0].n0, 3);
  EXPECT_NEAR(o->Faces[0].v0->Map.y, -0.1f, 1e-6f);
  EXPECT_EQ(o->Faces[0].n1, 1);
  EXPECT_TRUE(DoubleVerticesTagDegen(o));
  EXPECT_EQ(o->nVertices, 5);
  EXPECT_FALSE(DoubleVerticesTagDegen(o));
  Dispose(o);
}

TEST(SeamSplitting, MarkedVertexSplitOnceForThreeFaces) {
  CObject3D* o = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
  o->Vertices[0].tag = 2;
  DoubleVerticesTag(o);
  EXPECT_EQ(o->nVertices, 6);
  EXPECT_EQ(o->Faces[0].n0, 5);
  EXPECT_EQ(o->Faces[1].n0, 0);
  EXPECT_EQ(o->Faces[2].n0, 0);
  EXPECT_EQ(o->Vertices[0].tag, 1);
  EXPECT_EQ(o->Vertices[5].tag, 1);
  Dispose(o);
  // Morph keys grow with the vertices: the copy takes its source's record.
  CObject3D* k = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 1}});
  ASSERT_TRUE(k->AllocKeys(1));
  for (int v = 0; v < 3; v++) k->Keys[0][v].Stok = {float(v), 7, 7};
  k->Vertices[1].tag = 2;
  DoubleVerticesTag(k);
  ASSERT_EQ(k->nVertices, 4);
  EXPECT_EQ(k->Keys[0][3].Stok.x, 1.0f);
  EXPECT_EQ(k->Keys[0][2].Stok.x, 2.0f);
  Dispose(k);
}

TEST(MappingTools, RectangleFitsBoxMappingAndFaceLength) {
  CObject3D* o = Triangle({2, -1}, {4, 3}, {3, 0});
  MappingCooOfs(o, 0, 0, 1, 1);
  EXPECT_EQ(o->Vertices[0].Map.x, 0.0f);
  EXPECT_EQ(o->Vertices[0].Map.y, 0.0f);
  EXPECT_EQ(o->Vertices[1].Map.x, 1.0f);
  EXPECT_EQ(o->Vertices[1].Map.y, 1.0f);
  EXPECT_FLOAT_EQ(lenFace(o, 0), std::sqrt(2.0f));
  EXPECT_EQ(lenFace(o, 4), 0.0f);
  // Box mapping kind 1 (x, z); y has no extent, so kind 0's u is 0.
  MappingBd(o, 1);
  EXPECT_EQ(o->Vertices[1].Map.x, 1.0f);
  EXPECT_EQ(o->Vertices[2].Map.y, 1.0f);
  MappingBd(o, 0);
  EXPECT_EQ(o->Vertices[1].Map.x, 0.0f);
  // All coordinates equal: no extent, the corner.
  CObject3D* flat = Triangle({1, 1}, {1, 1}, {1, 1});
  MappingCooOfs(flat, 0.25f, 0.5f, 1, 1);
  EXPECT_EQ(flat->Vertices[2].Map.x, 0.25f);
  EXPECT_EQ(flat->Vertices[2].Map.y, 0.5f);
  Dispose(flat);
  Dispose(o);
}

TEST(MappingTools, CircleRoutineBothBranches) {
  // The closed forms of the routine, evaluated in double.
  const auto expect = [](double X1, double Y1, double X2, double Y2, double R1, double R2, double A, double B,
                         double C, double S) {
    const double dx = X2 - X1, dy = Y2 - Y1, K = dx * dx + dy * dy - R1 * R1 - R2 * R2, W = 4 * (dx * dx + dy * dy);
    const double D = 4 * W * (4 * R1 * R1 * dy * dy - K * K) + 16 * dx * dx * K * K;
    const double u[2] = {(4 * dx * K + std::sqrt(D)) / (2 * W), (4 * dx * K - std::sqrt(D)) / (2 * W)};
    double y[2];
    if (std::fabs(2 * dy) >= 1e-5) {
      for (int k = 0; k < 2; k++) y[k] = Y1 + (K - 2 * dx * u[k]) / (2 * dy);
    } else {
      const double t = (2 * K - 4 * dx * dx) / (4 * dx), r = std::sqrt(R2 * R2 - t * t);
      y[0] = Y2 - r, y[1] = Y2 + r;
    }
    const int pick = (A * (X1 + u[1]) + B * y[1] + C) * S > 0 ? 1 : 0;
    float x = 0, yy = 0;
    CercleCercle(float(X1), float(Y1), float(X2), float(Y2), float(R1), float(R2), &x, &yy, float(A), float(B),
                 float(C), float(S));
    EXPECT_NEAR(x, X1 + u[pick], 1e-4);
    EXPECT_NEAR(yy, y[pick], 1e-4);
  };
  expect(0, 0, 1, 1, 2, 1, 1, 0, 0, 1);   // dy not 0, either pick
  expect(0, 0, 1, 1, 2, 1, 1, 0, 0, -1);
  // dy = 0: the second y branch (real only for touching circles).
  expect(0, 0, 2, 0, 0, 2, 0, 1, 0, 1);
  expect(1, 3, 3, 3, 0, 2, 0, 1, 0, -1);
}

}  // namespace sphere_mapping_test
