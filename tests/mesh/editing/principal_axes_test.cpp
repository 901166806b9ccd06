// The principal axes of a mesh against Eigen's SelfAdjointEigenSolver of
// the same covariance (face corners about their centroid): axes up to sign,
// half extents along them, on boxes, ellipsoids, the tie rules and the
// meshes that have no axes.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/editing/principal_axes.h"
#include "mesh/object3d.h"

namespace {

// A mesh from points and triangles.
CObject3D* mesh_of(const std::vector<CVector>& p, const std::vector<std::array<int, 3>>& tris) {
  auto* o = new CObject3D();
  o->Init(int(p.size()), int(tris.size()));
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i];
  for (size_t f = 0; f < tris.size(); f++) o->Faces[f].Init(tris[f][0], tris[f][1], tris[f][2]);
  o->SetFaces();
  return o;
}

void release(CObject3D* o) {
  o->Free();
  delete o;
}

// A UV sphere of radius 1 scaled by e, turned by the Euler angles r and
// moved by t.
CObject3D* ellipsoid(const CVector& e, const CVector& r, const CVector& t, int rings = 24, int segs = 32) {
  CMatrix m;
  m.Id();
  m.Scaling(e.x, e.y, e.z);
  m.RotationDegre(r.x, r.y, r.z);
  m.Translation(t);
  std::vector<CVector> p;
  std::vector<std::array<int, 3>> tris;
  for (int i = 0; i <= rings; i++)
    for (int j = 0; j < segs; j++) {
      const double th = M_PI * i / rings, ph = 2 * M_PI * j / segs;
      p.push_back(CVector{float(std::sin(th) * std::cos(ph)), float(std::cos(th)), float(std::sin(th) * std::sin(ph))} * m);
    }
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segs; j++) {
      const int a = i * segs + j, b = i * segs + (j + 1) % segs, c = a + segs, d = b + segs;
      tris.push_back({a, b, c});
      tris.push_back({b, d, c});
    }
  return mesh_of(p, tris);
}

// The twelve triangles of a box with half extents e, turned and moved.
CObject3D* box(const CVector& e, const CVector& r, const CVector& t) {
  CMatrix m;
  m.Id();
  m.RotationDegre(r.x, r.y, r.z);
  m.Translation(t);
  std::vector<CVector> p;
  for (int i = 0; i < 8; i++)
    p.push_back(CVector{(i & 1 ? 1 : -1) * e.x, (i & 2 ? 1 : -1) * e.y, (i & 4 ? 1 : -1) * e.z} * m);
  return mesh_of(p, {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
                     {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}});
}

struct Peer {
  Eigen::Matrix3d vectors;  // columns
  Eigen::Vector3d values;
  Eigen::Vector3d half;     // half range of the corners along each column
};

Peer eigen_peer(const CObject3D* o) {
  std::vector<Eigen::Vector3d> corners;
  for (int f = 0; f < o->nFaces; f++)
    for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
      const CVector& p = o->Vertices[v].Stok;
      corners.emplace_back(p.x, p.y, p.z);
    }
  Eigen::Vector3d g = Eigen::Vector3d::Zero();
  for (const auto& c : corners) g += c;
  g /= double(corners.size());
  Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
  for (const auto& c : corners) cov += (c - g) * (c - g).transpose();
  cov /= double(corners.size());
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
  Peer p;
  p.vectors = solver.eigenvectors();
  p.values = solver.eigenvalues();
  for (int k = 0; k < 3; k++) {
    double lo = 1e300, hi = -1e300;
    for (const auto& c : corners) {
      const double t = (c - g).dot(p.vectors.col(k));
      lo = std::min(lo, t), hi = std::max(hi, t);
    }
    p.half[k] = (hi - lo) / 2;
  }
  return p;
}

// Each output, normalised, is one of Eigen's eigenvectors up to sign, and
// its length the half extent along it.
void expect_matches(CObject3D* o, const std::string& what) {
  const Peer peer = eigen_peer(o);
  CVector first, second, third;
  CalcJacobiAxes(o, first, second, third);
  std::vector<bool> used(3, false);
  for (const CVector* out : {&first, &second, &third}) {
    const double len = out->Norme();
    ASSERT_GT(len, 0) << what;
    const Eigen::Vector3d u(out->x / len, out->y / len, out->z / len);
    int best = 0;
    for (int k = 1; k < 3; k++)
      if (std::fabs(u.dot(peer.vectors.col(k))) > std::fabs(u.dot(peer.vectors.col(best)))) best = k;
    EXPECT_FALSE(used[size_t(best)]) << what;
    used[size_t(best)] = true;
    EXPECT_NEAR(std::fabs(u.dot(peer.vectors.col(best))), 1.0, 1e-4) << what;
    EXPECT_NEAR(len, peer.half[best], 1e-4 * peer.half[best]) << what;
  }
  // The second is the longest; the three make a right-handed frame.
  EXPECT_GE(second.Norme(), first.Norme()) << what;
  EXPECT_GE(second.Norme(), third.Norme()) << what;
  EXPECT_GT(dot(cross(first, second), third), 0) << what;
}

TEST(PrincipalAxes, MatchEigenOnBoxesAndEllipsoids) {
  const struct {
    CVector e, r, t;
  } shapes[] = {
      {{1, 3, 2}, {0, 0, 0}, {0, 0, 0}},
      {{4, 1, 0.5f}, {30, 40, 50}, {5, -2, 7}},
      {{0.2f, 0.5f, 3}, {-60, 10, 75}, {-100, 20, 3}},
      {{2, 1, 1.5f}, {15, -25, 35}, {25000, -18000, 40000}},  // far beyond 10,000
  };
  for (const auto& s : shapes) {
    CObject3D* b = box(s.e, s.r, s.t);
    expect_matches(b, "box");
    release(b);
    CObject3D* el = ellipsoid(s.e, s.r, s.t);
    expect_matches(el, "ellipsoid");
    release(el);
  }
}

// The eight corners of a box with half extents e, each in three of the
// triangles (i, i ^ 1, i ^ 2): the corner covariance is diagonal.
CObject3D* even_box(const CVector& e) {
  std::vector<CVector> p;
  std::vector<std::array<int, 3>> tris;
  for (int i = 0; i < 8; i++) {
    p.push_back(CVector{(i & 1 ? 1 : -1) * e.x, (i & 2 ? 1 : -1) * e.y, (i & 4 ? 1 : -1) * e.z});
    tris.push_back({i, i ^ 1, i ^ 2});
  }
  return mesh_of(p, tris);
}

TEST(PrincipalAxes, TiesGoToTheLaterAxis) {
  // Extents (1, 3, 2) on the coordinate axes: the second output is the
  // y axis times 3, then z times 2, then x times 1.
  CObject3D* b = even_box(CVector{1, 3, 2});
  expect_matches(b, "even box");
  CVector first, second, third;
  for (int f = 0; f < b->nFaces; f++) b->Faces[f].tag = 7;
  CalcJacobiAxes(b, first, second, third);
  for (int f = 0; f < b->nFaces; f++) EXPECT_EQ(b->Faces[f].tag, 0) << "face tags cleared";
  EXPECT_NEAR(std::fabs(second.y), 3, 1e-5);
  EXPECT_NEAR(std::fabs(third.z), 2, 1e-5);
  EXPECT_NEAR(std::fabs(first.x), 1, 1e-5);
  release(b);
  // A cube: all three tests hold and the last wins: second along the
  // third eigenvector (z), third along the first (x), first along y.
  CObject3D* cube = even_box(CVector{1, 1, 1});
  CalcJacobiAxes(cube, first, second, third);
  EXPECT_NEAR(std::fabs(second.z), 1, 1e-5);
  EXPECT_NEAR(std::fabs(third.x), 1, 1e-5);
  EXPECT_NEAR(std::fabs(first.y), 1, 1e-5);
  release(cube);
  // Two equal extents and a longer one: the longest is second.
  CObject3D* rod = even_box(CVector{1, 1, 4});
  CalcJacobiAxes(rod, first, second, third);
  EXPECT_NEAR(std::fabs(second.z), 4, 1e-5);
  EXPECT_NEAR(first.Norme(), 1, 1e-5);
  EXPECT_NEAR(third.Norme(), 1, 1e-5);
  release(rod);
}

TEST(PrincipalAxes, MeshesWithoutAxes) {
  // No face, one point, two points: the coordinate axes with the half
  // extents of the vertices' box.
  CVector first, second, third;
  CObject3D* none = mesh_of({{5, 5, 5}, {7, 9, 5}}, {});
  CalcJacobiAxes(none, first, second, third);
  EXPECT_NEAR(second.y, 2, 1e-6);
  EXPECT_NEAR(third.x, 0, 1e-6);
  EXPECT_NEAR(first.x, 1, 1e-6);
  release(none);
  CObject3D* two = mesh_of({{0, 0, 0}, {4, 0, 0}, {4, 0, 0}}, {{0, 1, 2}, {0, 2, 1}});
  CalcJacobiAxes(two, first, second, third);
  EXPECT_NEAR(second.x, 2, 1e-6);
  EXPECT_FALSE(std::isnan(first.x) || std::isnan(third.y));
  release(two);
  CObject3D* empty = mesh_of({}, {});
  CalcJacobiAxes(empty, first, second, third);
  EXPECT_EQ(second.Norme(), 0);
  release(empty);
  CalcJacobiAxes(nullptr, first, second, third);
}

}  // namespace
