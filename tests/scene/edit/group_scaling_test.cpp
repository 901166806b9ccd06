// The targets of the inside-group scaling: the selected objects whole under
// multiple selection, else the current object's groups.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/scene/edit/edit_scene.h"
#include "scene/edit/group_scaling.h"

namespace {

using edit_test::FacedScene;

class GroupScalingTargets : public FacedScene {};

TEST_F(GroupScalingTargets, SelectedObjectsScaleWholeAboutTheirCentre) {
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  const std::vector<CVector> before0 = edit_test::placed(world(0)), before1 = edit_test::placed(world(1));
  BasicScaleInsideObjects(*scene, 2, 0);
  // Object 0: doubled about its vertex centroid, which stays in place.
  const std::vector<CVector> after0 = edit_test::placed(world(0));
  CVector c0{0, 0, 0}, c1{0, 0, 0};
  for (size_t i = 0; i < before0.size(); i++) c0 += before0[i] * (1.0f / 8), c1 += after0[i] * (1.0f / 8);
  edit_test::expect_near(c1, c0, 1e-5f, "centre kept");
  for (size_t i = 0; i < before0.size(); i++) edit_test::expect_near(after0[i], (before0[i] - c0) * 2 + c0, 1e-5f, "doubled");
  // Object 1 is current but not selected: unchanged.
  const std::vector<CVector> after1 = edit_test::placed(world(1));
  for (size_t i = 0; i < before1.size(); i++) edit_test::expect_near(after1[i], before1[i], 0, "unselected");
}

TEST_F(GroupScalingTargets, WithoutSelectionTheCurrentObjectsGroups) {
  const std::vector<CVector> before = edit_test::placed(world(1));
  BasicScaleInsideObjectsVertical(*scene, 2, 1);
  // One group: doubled about its lowest point, the position unchanged.
  const std::vector<CVector> after = edit_test::placed(world(1));
  float lowBefore = 1e9f, lowAfter = 1e9f, highAfter = -1e9f;
  for (const CVector& p : before) lowBefore = std::min(lowBefore, p.y);
  for (const CVector& p : after) lowAfter = std::min(lowAfter, p.y), highAfter = std::max(highAfter, p.y);
  EXPECT_NEAR(lowAfter, lowBefore, 1e-5);
  EXPECT_NEAR(highAfter - lowAfter, 2, 1e-5);
  EXPECT_EQ(world(1)->Coo.x, 3);
  // An index out of the table: nothing happens.
  scene->SelectedObject = 99;
  BasicRotationInsideObjectsRandom(*scene, 90, 0);
  BasicScaleInsideObjectsRandom(*scene, 2, 0);
}

// Two unit cubes in one mesh, the first spanning x -2 .. -1, the second
// 0.5 .. 1.5 (vertex centroid x = 1) with its faces selected: the farthest
// vertex lies at |x| = 2.
CObject3D* group_scaling_two_cubes() {
  auto* o = new CObject3D();
  o->Init(16, 24);
  const auto corner = [](int i) { return CVector{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)}; };
  for (int c = 0; c < 2; c++) {
    const CVector at{c ? 0.5f : -2.0f, 0, 0};
    for (int i = 0; i < 8; i++) o->Vertices[8 * c + i].Stok = corner(i) + at;
    for (int f = 0; f < 12; f++) {
      CFace& F = o->Faces[12 * c + f];
      F.Init(8 * c + edit_test::kCubeFaces[f][0], 8 * c + edit_test::kCubeFaces[f][1], 8 * c + edit_test::kCubeFaces[f][2]);
      F.tag2 = short(c);
    }
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

TEST_F(GroupScalingTargets, KeepingMovesTheCurrentObjectThenItsChild) {
  CObject3D* o = group_scaling_two_cubes();
  o->ObjSecond = group_scaling_two_cubes();
  world(1)->Free();
  delete world(1);
  world(1) = o;
  ScaleKeepingInsideObjects(*scene, 1, 0, 0, 0);
  // dx = 1 stretches x by 1.5: the selected cube's pivot (x = 1) moves by
  // 0.5, the cube keeps its size, the unselected one stays; the kept faces
  // come first in the result.
  for (CObject3D* m : {o, o->ObjSecond}) {
    ASSERT_EQ(m->nVertices, 16);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int i = 0; i < 16; i++) {
      const float x = m->Vertices[i].Stok.x;
      lo[i / 8] = std::min(lo[i / 8], x), hi[i / 8] = std::max(hi[i / 8], x);
    }
    EXPECT_NEAR(lo[0], -2, 1e-6) << (m == o ? "object" : "child");
    EXPECT_NEAR(hi[0], -1, 1e-6);
    EXPECT_NEAR(lo[1], 1, 1e-5) << (m == o ? "object" : "child");
    EXPECT_NEAR(hi[1], 2, 1e-5);
    EXPECT_TRUE(m->Modified);
  }
  // No child: the object alone, a second stretch from the new extent.
  CObject3D* child = o->ObjSecond;
  o->ObjSecond = nullptr;
  ScaleKeepingInsideObjects(*scene, 1, 0, 0, 0);
  const auto low_x = [](const CObject3D* m) {
    float x = 1e9f;
    for (int i = 8; i < 16; i++) x = std::min(x, m->Vertices[i].Stok.x);
    return x;
  };
  EXPECT_NEAR(low_x(o), 1.75f, 1e-5) << "pivot x 1.5 of 2 moved by 0.75";
  EXPECT_NEAR(low_x(child), 1, 1e-5) << "the detached child stays";
  child->Free();
  delete child;
  // An index out of the table: nothing happens.
  scene->SelectedObject = 99;
  ScaleKeepingInsideObjects(*scene, 1, 0, 0, 0);
  EXPECT_NEAR(low_x(o), 1.75f, 1e-5);
}

}  // namespace
