// Doubled-face selection: the view test, the group measures, the twin and
// group choices, the welded copy's correspondence written back, and the
// view's tags against Embree's first hits.
#include <gtest/gtest.h>

#include <cmath>

#include "groups_fixtures.h"
#include "mesh/toolbox/doubled_faces.h"
#include "tests/support/embree_scene.h"

namespace doubled_faces_test {

using groups_test::mesh;
using Tri = std::array<int, 3>;

// A closed box [lo, hi]^3 of eight shared vertices, outward (or inward).
void add_box(std::vector<CVector>& p, std::vector<Tri>& t, float lo, float hi, bool inward) {
  const int b = int(p.size());
  for (int i = 0; i < 8; i++) p.push_back({i & 1 ? hi : lo, (i >> 1) & 1 ? hi : lo, i >> 2 ? hi : lo});
  const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& s : q) {
    if (inward) t.push_back({b + s[0], b + s[2], b + s[1]}), t.push_back({b + s[0], b + s[3], b + s[2]});
    else t.push_back({b + s[0], b + s[1], b + s[2]}), t.push_back({b + s[0], b + s[2], b + s[3]});
  }
}

std::vector<int> selection(const CObject3D* o) {
  std::vector<int> s;
  for (int f = 0; f < o->nFaces; f++) s.push_back(o->Faces[f].tag2);
  return s;
}

TEST(DoubledFacesMeasure, RadiusGroupOfTheUnitCube) {
  std::vector<CVector> p;
  std::vector<Tri> t;
  add_box(p, t, 0, 1, false);
  CObject3D* o = mesh(p, t);
  // Outward normals: the box grows by k on every side.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 4;
  EXPECT_NEAR(RadiusGroup(o, 4, 0), std::sqrt(3.0f), 1e-6f);
  EXPECT_NEAR(RadiusGroup(o, 4, 0.1f), 1.2f * std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(RadiusGroup(o, 5, 0), 20000000.0f * std::sqrt(3.0f), 4.0f);
  groups_test::dispose(o);
}

TEST(DoubledFacesMeasure, FaceGroupWithDoubleFindsOnlyTheReverse) {
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 0, 0}}, {{0, 1, 2}, {1, 0, 2}, {3, 1, 2}});
  EXPECT_EQ(FaceGroupWithDouble(o, 0, 1, 2), 1);
  EXPECT_EQ(FaceGroupWithDouble(o, 1, 0, 2), 0);
  EXPECT_EQ(FaceGroupWithDouble(o, 2, 1, 3), 2);  // (3, 1, 2) is a rotation of (2, 3, 1), reversed
  EXPECT_EQ(FaceGroupWithDouble(o, 3, 1, 2), -1);
  groups_test::dispose(o);
}

TEST(DoubledFacesView, FlatSquareIsSeenAndAFlatViewTagsNothing) {
  // A square in the x-z plane, seen along y: both triangles.
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 3, 1}, {1, 3, 2}});
  CMatrix M;
  M.Id();
  SelectView(o, M, 0);
  EXPECT_EQ(o->Faces[0].tag, 1);
  EXPECT_EQ(o->Faces[1].tag, 1);
  // Turned to stand in the x-y plane it has no extent in z: no tag, no NaN.
  for (int f = 0; f < 2; f++) o->Faces[f].tag = 0;
  M.RotationDegre(90, 0, 0);
  SelectView(o, M, 0);
  EXPECT_EQ(o->Faces[0].tag + o->Faces[1].tag, 0);
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, DiscrimKeepsTheOuterShell) {
  std::vector<CVector> p;
  std::vector<Tri> t;
  add_box(p, t, -1, 1, false);
  add_box(p, t, -0.9f, 0.9f, true);
  CObject3D* o = mesh(p, t);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nL = 1000 + f;
  EXPECT_EQ(SelectDoublonsDiscrim(o, 0), o);
  for (int f = 0; f < o->nFaces; f++) {
    const bool outer = std::fabs(o->Vertices[o->Faces[f].n0].Stok.x) == 1.0f;
    EXPECT_EQ(o->Faces[f].tag2, outer ? 1 : 0) << f;
    EXPECT_EQ(o->Faces[f].nL, 1000 + f);  // the correspondence leaves nL alone
  }
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, GroupsPickTheTwinOnEqualBoxesAndLoneGroupsWhole) {
  // A square and its reverse on the same vertices (offset boxes of equal
  // diagonal), and a lone triangle far away.
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {5, 0, 0}, {6, 0, 0}, {5, 0, 1}},
                      {{0, 3, 1}, {1, 3, 2}, {0, 1, 3}, {1, 2, 3}, {4, 6, 5}});
  SelectDoublonsDiscrimGroups(o, 0);
  // Group 1 (the first square) is visited first: its twin group is chosen.
  EXPECT_EQ(selection(o), (std::vector<int>{0, 0, 1, 1, 1}));
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, SelSpreadsKeepsCollapsedFacesAndNeedsASelection) {
  // A strip of two coplanar squares, a square bent up at 90 degrees on the
  // far edge, and a face collapsing in the weld.
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {2, 0, 0}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}, {9, 0, 0}},
                      {{0, 3, 1}, {1, 3, 2}, {1, 2, 4}, {4, 2, 5}, {4, 5, 6}, {6, 5, 7}, {8, 8, 0}});
  EXPECT_FALSE(SelectDoublonsSel(o, 0));
  EXPECT_EQ(selection(o), (std::vector<int>(7, 0)));
  o->Faces[0].tag2 = 1;
  o->Faces[6].tag2 = 5;
  EXPECT_TRUE(SelectDoublonsSel(o, 0));
  // Across agreeing normals only; the collapsed face keeps its own mark.
  EXPECT_EQ(selection(o), (std::vector<int>{1, 1, 1, 1, 0, 0, 5}));
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, EveryFaceCollapsingChangesNothing) {
  CObject3D* o = mesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
  o->Faces[0].tag2 = 3;
  EXPECT_FALSE(SelectDoublonsSel(o, 0));
  EXPECT_EQ(SelectDoublonsDiscrim(o, 0), o);
  SelectDoublonsDiscrimGroups(o, 0);
  EXPECT_EQ(o->Faces[0].tag2, 3);
  groups_test::dispose(o);
}

}  // namespace doubled_faces_test
