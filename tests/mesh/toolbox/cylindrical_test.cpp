// Cylindrical mapping around a chosen axis: heights into v, normals'
// angles into u with the seam wrapped, and the banded segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/matrix.h"

#include "group_fixtures.h"
#include "mesh/toolbox/box_overlay.h"
#include "mesh/toolbox/cylindrical.h"
#include "peers.h"

namespace {

using group_test::make;
using toolbox_test::dispose;

// A tube of radius r and n sides along `axis` (0 x, 1 y) from 0 to length,
// `rings` + 1 rings of vertices.
CObject3D* tube(int n, int rings, float r, float length, int axis) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int k = 0; k <= rings; k++)
    for (int i = 0; i < n; i++) {
      const float a = 2 * float(M_PI) * float(i) / float(n), t = length * float(k) / float(rings);
      const float c = r * std::cos(a), s = r * std::sin(a);
      p.push_back(axis == 1 ? CVector{c, t, s} : CVector{t, c, s});
    }
  for (int k = 0; k < rings; k++)
    for (int i = 0; i < n; i++) {
      const int a = k * n + i, b = k * n + (i + 1) % n;
      idx.insert(idx.end(), {a, b, b + n, a, b + n, a + n});
    }
  CObject3D* o = make(p, idx);
  o->CalculateNormals(-1);
  return o;
}

TEST(OrientedNorms, HeightsAlongTheLongAxisAndAWrappedSeam) {
  CObject3D* o = tube(16, 4, 1, 6, 1);
  OrientedNorms(o);
  // Each vertex's v is its height fraction; u stays within 0..1 and no
  // face spans the seam.
  for (int v = 0; v < o->nVertices; v++) {
    EXPECT_NEAR(o->Vertices[v].Map.y, o->Vertices[v].Stok.y / 6, 1e-5) << v;
    EXPECT_GE(o->Vertices[v].Map.x, -1e-6f);
    EXPECT_LE(o->Vertices[v].Map.x, 1 + 1e-6f);
  }
  for (int f = 0; f < o->nFaces; f++) {
    const float u[3] = {o->Faces[f].v0->Map.x, o->Faces[f].v1->Map.x, o->Faces[f].v2->Map.x};
    EXPECT_LT(std::fmax(u[0], std::fmax(u[1], u[2])) - std::fmin(u[0], std::fmin(u[1], u[2])), 0.5f) << f;
  }
  EXPECT_GT(o->nVertices, 16 * 5) << "the seam's vertices were split";
  dispose(o);
  // A flat selection (no height range) maps v to 0, never to a NaN.
  CObject3D* flat = make({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  flat->CalculateNormals(-1);
  OrientedNorms(flat);
  for (int v = 0; v < flat->nVertices; v++) EXPECT_FALSE(std::isnan(flat->Vertices[v].Map.x + flat->Vertices[v].Map.y));
  dispose(flat);
}

TEST(OrientedNorms, UMatchesAtan2OfTheNormalsAfterTheStretch) {
  // A tube along y: u of every face corner is the normal's angle
  // about y by atan2 in the frame Orientation_z gives, seam faces wrapped,
  // stretched over all corners.
  CObject3D* o = tube(10, 3, 1, 5, 1);
  CMatrix frame;
  frame.Id();
  frame.Orientation_z(CVector{0, 0, 0}, CVector{0, 1, 0});
  const CMatrix inv = frame.Inverse4x4();
  std::vector<float> want;
  for (int f = 0; f < o->nFaces; f++) {
    float u[3];
    const CVertex* v[3] = {o->Faces[f].v0, o->Faces[f].v1, o->Faces[f].v2};
    for (int k = 0; k < 3; k++) {
      const CVector n = v[k]->Norm * inv;
      double a = std::atan2(double(n.y), double(n.x));
      if (a < 0) a += 2 * M_PI;
      u[k] = float(a / (2 * M_PI));
    }
    const float hi = std::fmax(u[0], std::fmax(u[1], u[2])), lo = std::fmin(u[0], std::fmin(u[1], u[2]));
    for (float& x : u)
      if (hi - lo > 0.9f && x < 0.5f) x += 1;
    want.insert(want.end(), u, u + 3);
  }
  const float lo = *std::min_element(want.begin(), want.end()), hi = *std::max_element(want.begin(), want.end());
  OrientedNorms(o);
  for (int f = 0; f < o->nFaces; f++) {
    const CVertex* v[3] = {o->Faces[f].v0, o->Faces[f].v1, o->Faces[f].v2};
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(v[k]->Map.x, (want[size_t(3 * f + k)] - lo) / (hi - lo), 1e-5) << f << ' ' << k;
  }
  dispose(o);
}

TEST(OrientedCyli, FourBandsAlongTheMainAxisAndKeepU) {
  CObject3D* o = tube(12, 16, 1, 16, 0);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {0.125f, 0};
  // The overlay's hook notes the slots it is asked to show.
  static bool shown[8];
  for (bool& s : shown) s = false;
  OrientedBoxOverlayHook = [](int slot, CObject3D*, CPOB* box) {
    if (slot >= 0 && slot < 8 && box) shown[slot] = true;
  };
  OrientedCyli(o, 1, true);
  // The root and its four segments are shown in the overlay.
  for (int slot = 0; slot < 5; slot++) EXPECT_TRUE(shown[slot]) << slot;
  EXPECT_FALSE(shown[5]);
  for (int v = 0; v < o->nVertices; v++) {
    const float x = o->Vertices[v].Stok.x;
    EXPECT_EQ(o->Vertices[v].Map.x, 0.125f) << "keepU";
    if (x < 3.5f) {
      EXPECT_LE(o->Vertices[v].Map.y, 0.25f + 1e-5f) << v;
    }
    if (x > 12.5f) {
      EXPECT_GE(o->Vertices[v].Map.y, 0.75f - 1e-5f) << v;
    }
  }
  // v grows along x.
  EXPECT_LT(o->Vertices[0].Map.y, o->Vertices[16 * 12].Map.y);
  OrientedCyli(o, 2, false);
  for (int v = 0; v < o->nVertices; v++) {
    EXPECT_GE(o->Vertices[v].Map.x, 0);
    EXPECT_LT(o->Vertices[v].Map.x, 1);
  }
  OrientedBoxOverlayHook = nullptr;
  dispose(o);
}

}  // namespace
