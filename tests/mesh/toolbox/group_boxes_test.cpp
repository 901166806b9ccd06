// Boxes of tagged face groups against numpy's eigh and Eigen's solver of the
// same corner covariance, the quarter turn of equal diagonals, and the
// bounds of the per-tag arrays (tags past n, negative tags, stale marks).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <sstream>
#include <string>

#include "group_fixtures.h"
#include "mesh/toolbox/group_boxes.h"
#include "mesh/toolbox/jacobi.h"
#include "peers.h"

namespace {

using group_test::make;
using group_test::placed;
using toolbox_test::dispose;

// The corners of the faces tagged `tag`, once per face that uses them.
std::vector<CVector> tagged_corners(const CObject3D* o, int tag) {
  std::vector<CVector> out;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag == tag)
      for (int k : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) out.push_back(o->Vertices[k].Stok);
  return out;
}

struct Reference {
  double w[3];
  double vec[3][3];
  double half[3];
};

std::vector<Reference> numpy_boxes(const std::vector<std::vector<CVector>>& sets) {
  std::ostringstream text;
  text.precision(9);
  for (const auto& s : sets) {
    text << s.size();
    for (const CVector& c : s) text << ' ' << c.x << ' ' << c.y << ' ' << c.z;
    text << '\n';
  }
  const std::string path = toolbox_test::temp_file("group_boxes.txt", text.str());
  const auto v = toolbox_test::numbers<double>(qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR
                                                                    "/tests/mesh/toolbox/group_peers.py cornerbox " +
                                                                    path));
  std::vector<Reference> out;
  for (size_t i = 0; i + 15 <= v.size(); i += 15) {
    Reference r;
    for (int k = 0; k < 3; k++) r.w[k] = v[i + size_t(k)], r.half[k] = v[i + 12 + size_t(k)];
    for (int k = 0; k < 9; k++) r.vec[k / 3][k % 3] = v[i + 3 + size_t(k)];
    out.push_back(r);
  }
  return out;
}

// Every eigenvector of a distinct eigenvalue has a box axis within 1e-4
// (|dot|), and that axis's half extent is numpy's half range within 1e-5.
void expect_box(const CPOB& box, const Reference& ref, const char* what) {
  const CVector axes[3] = {box.axisX, box.axisY, box.axisZ};
  const float half[3] = {box.maxX, box.maxY, box.maxZ};
  for (int k = 0; k < 3; k++) {
    const double gap = std::fmin(std::fabs(ref.w[k] - ref.w[(k + 1) % 3]), std::fabs(ref.w[k] - ref.w[(k + 2) % 3]));
    if (gap < 1e-6) continue;
    int best = 0;
    double dotBest = 0;
    for (int a = 0; a < 3; a++) {
      const double d = std::fabs(axes[a].x * ref.vec[k][0] + axes[a].y * ref.vec[k][1] + axes[a].z * ref.vec[k][2]);
      if (d > dotBest) dotBest = d, best = a;
    }
    EXPECT_GE(dotBest, 1 - 1e-4) << what << " eigenvector " << k;
    EXPECT_NEAR(half[best], ref.half[k], 1e-5) << what << " eigenvector " << k;
  }
  for (int a = 0; a < 3; a++) EXPECT_NEAR(axes[a].Norme(), 1, 1e-5) << what;
}

struct Shape {
  const char* what;
  std::vector<CVector> p;
  std::vector<int> idx;
};

std::vector<Shape> shapes() {
  using group_test::kRectangle;
  using group_test::rectangle;
  std::vector<Shape> s;
  s.push_back({"single triangle", {{0, 0, 0}, {3, 0, 0}, {0.5f, 1.5f, 0.2f}}, {0, 1, 2}});
  s.push_back({"4 x 2 rectangle", rectangle(4, 2), kRectangle});
  s.push_back({"4 x 2 rectangle turned 45 about z", placed(rectangle(4, 2), {0, 0, 45}, {1, 2, 3}), kRectangle});
  s.push_back({"4 x 2 rectangle turned 45 about x and y", placed(rectangle(4, 2), {45, 45, 0}, {0, 0, 0}), kRectangle});
  s.push_back({"one cube face", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, kRectangle});
  s.push_back({"box 3 x 2 x 1 turned", placed(group_test::box_corners(3, 2, 1), {10, 30, 50}, {5, -1, 2}), group_test::kBox});
  return s;
}

TEST(GroupBoxes, OneTagAgainstNumpyAndEigen) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::vector<std::vector<CVector>> sets;
  std::vector<CObject3D*> meshes;
  for (const Shape& s : shapes()) {
    meshes.push_back(make(s.p, s.idx));
    sets.push_back(tagged_corners(meshes.back(), 1));
  }
  const auto ref = numpy_boxes(sets);
  ASSERT_EQ(ref.size(), sets.size());
  const auto list = shapes();
  for (size_t i = 0; i < list.size(); i++) {
    CPOB* raw = POBFromBaseRaw(meshes[i], 1);
    CPOB* box = POBFromBase(meshes[i], 1);
    expect_box(*box, ref[i], list[i].what);
    // The raw box has the same axes about the corner centroid.
    CVector m{0, 0, 0};
    for (const CVector& c : sets[i]) m += c * (1.0f / float(sets[i].size()));
    EXPECT_NEAR((raw->centre - m).Norme(), 0, 1e-5) << list[i].what;
    EXPECT_NEAR(dot(raw->axisX, box->axisX), 1, 1e-6) << list[i].what;
    // Eigen's solver of the same covariance.
    Eigen::Matrix3d C = Eigen::Matrix3d::Zero();
    for (const CVector& c : sets[i]) {
      const Eigen::Vector3d d(c.x - m.x, c.y - m.y, c.z - m.z);
      C += d * d.transpose() / double(sets[i].size());
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(C);
    Reference e = ref[i];
    for (int k = 0; k < 3; k++) {
      e.w[k] = eig.eigenvalues()(k);
      for (int j = 0; j < 3; j++) e.vec[k][j] = eig.eigenvectors()(j, k);
    }
    expect_box(*box, e, list[i].what);
    // Every vertex of the tagged faces is marked and lies in the box.
    for (int v = 0; v < meshes[i]->nVertices; v++) {
      EXPECT_EQ(meshes[i]->Vertices[v].mark, 1);
      const CVector d = meshes[i]->Vertices[v].Stok - box->centre;
      EXPECT_LE(std::fabs(dot(d, box->axisX)), box->maxX + 1e-5f) << list[i].what;
      EXPECT_LE(std::fabs(dot(d, box->axisY)), box->maxY + 1e-5f) << list[i].what;
    }
    delete raw;
    delete box;
    dispose(meshes[i]);
  }
}

TEST(GroupBoxes, EqualDiagonalsTakeTheQuarterTurn) {
  // Covariance of a 4 x 2 rectangle turned 45 degrees: equal diagonal
  // elements at the pivot. Jacobi keeps the unit axes, JacobiResolve finds
  // the diagonals.
  CMatrix A;
  A.Id();
  A.m[0] = 2.5f, A.m[1] = A.m[4] = 1.5f, A.m[5] = 2.5f, A.m[10] = 0;
  const CMatrix V = JacobiResolve(A);
  const float r = std::sqrt(0.5f);
  for (int row = 0; row < 2; row++) {
    EXPECT_NEAR(std::fabs(V.m[4 * row]), r, 1e-5) << row;
    EXPECT_NEAR(std::fabs(V.m[4 * row + 1]), r, 1e-5) << row;
  }
  EXPECT_NEAR(V.m[0] * V.m[4] + V.m[1] * V.m[5], 0, 1e-5);
  const CMatrix J = Jacobi(A);
  EXPECT_FLOAT_EQ(J.m[0], 1);
  EXPECT_FLOAT_EQ(J.m[5], 1);
}

TEST(GroupBoxes, ManyTagsMatchOneAtATime) {
  // Two rectangles (tags 1 and 2) and a triangle tagged 3, fitted with
  // n = 3: the triangle takes no part.
  std::vector<CVector> p = placed(group_test::rectangle(4, 2), {0, 0, 30}, {0, 0, 0});
  for (const CVector& c : placed(group_test::rectangle(1, 3), {20, 0, 0}, {10, 0, 0})) p.push_back(c);
  p.push_back({50, 0, 0}), p.push_back({51, 0, 0}), p.push_back({50, 1, 0});
  CObject3D* o = make(p, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10});
  o->Faces[2].tag = o->Faces[3].tag = 2;
  o->Faces[4].tag = 3;
  CPOB* boxes = POBsFromBase(o, 3);
  for (int t = 1; t < 3; t++) {
    CPOB* one = POBFromBase(o, t);
    EXPECT_NEAR((boxes[t].centre - one->centre).Norme(), 0, 1e-5) << t;
    EXPECT_NEAR(boxes[t].maxX, one->maxX, 1e-5) << t;
    EXPECT_NEAR(boxes[t].maxY, one->maxY, 1e-5) << t;
    EXPECT_NEAR(std::fabs(dot(boxes[t].axisX, one->axisX)), 1, 1e-5) << t;
    EXPECT_EQ(boxes[t].kind, POB_CLOSING);
    delete one;
  }
  for (int v = 0; v < 4; v++) EXPECT_EQ(o->Vertices[v].tag, 1);
  for (int v = 4; v < 8; v++) EXPECT_EQ(o->Vertices[v].tag, 2);
  for (int v = 8; v < 11; v++) EXPECT_EQ(o->Vertices[v].tag, 0) << "tag 3 is outside 1..n-1";
  delete[] boxes;
  dispose(o);
}

TEST(GroupBoxes, OutOfRangeTagsStaleMarksAndEmptyTags) {
  // Tags 7 and -4 with n = 3, a vertex no face uses carrying a stale mark
  // of 1000, and tag 2 carried by no face.
  std::vector<CVector> p = group_test::rectangle(4, 2);
  p.push_back({0, 0, 9}), p.push_back({1, 0, 9}), p.push_back({0, 1, 9});
  p.push_back({100, 100, 100});
  CObject3D* o = make(p, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 5});
  o->Faces[2].tag = 7, o->Faces[3].tag = -4;
  o->Vertices[7].tag = 1000;
  CPOB* boxes = POBsFromBase(o, 3);
  CPOB* one = POBFromBase(o, 1);
  EXPECT_NEAR(boxes[1].maxX, one->maxX, 1e-5);
  EXPECT_NEAR(boxes[1].maxY, one->maxY, 1e-5);
  EXPECT_NEAR((boxes[1].centre - one->centre).Norme(), 0, 1e-5);
  delete one;
  EXPECT_EQ(o->Vertices[7].tag, 0) << "stale mark cleared";
  EXPECT_EQ(o->Vertices[4].tag, 0);
  const CPOB& empty = boxes[2];
  EXPECT_EQ(empty.centre.x, 0);
  EXPECT_EQ(empty.centre.y, 0);
  EXPECT_EQ(empty.centre.z, 0);
  EXPECT_EQ(empty.axisX.x, 1);
  EXPECT_EQ(empty.axisY.y, 1);
  EXPECT_EQ(empty.maxX + empty.maxY + empty.maxZ, 0);
  delete[] boxes;
  CPOB* none = POBFromBase(o, 5);
  EXPECT_FALSE(none->centre.nanish());
  EXPECT_EQ(none->maxX, 0);
  delete none;
  EXPECT_EQ(POBsFromBase(o, 0), nullptr);
  dispose(o);
}

}  // namespace
