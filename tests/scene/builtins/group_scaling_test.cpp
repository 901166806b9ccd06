// The targets of the inside-group scaling: the selected objects whole under
// multiple selection, else the current object's groups.
#include <gtest/gtest.h>

#include "edit_scene.h"
#include "scene/builtins/group_scaling.h"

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

}  // namespace
