// The junction of the current object with the previous one: the slots it
// reads, the swapped order it falls back on, and what it leaves in place.
#include <gtest/gtest.h>

#include "mesh/toolbox/junction.h"
#include "scene/edit/junction_close.h"
#include "tests/mesh/toolbox/junction_fixtures.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

class JunctionClose : public edit_test::FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    jfx::TubeShape trunk, left, right;
    trunk.r = 2.0f;
    left.n = right.n = 12;
    left.r = right.r = 0.8f;
    left.yNear = right.yNear = 1.5f;
    left.yFar = right.yFar = 4;
    left.x = -1.1f;
    right.x = 1.1f;
    CObject3D* l = jfx::Tube(left);
    CObject3D* r = jfx::Tube(right);
    replace(0, jfx::Tube(trunk));
    replace(1, jfx::Union({l, r}));
    fx::Release(l);
    fx::Release(r);
    CurrentSceneGroup = 4;
  }
  void TearDown() override {
    CurrentSceneGroup = 0;
    FacedScene::TearDown();
  }
  void replace(int i, CObject3D* o) {
    fx::Release(world(i));
    world(i) = o;
  }
};

TEST_F(JunctionClose, BranchesCurrentFindTheSwappedOrder) {
  // Current: the two branch ends (two loops); previous: the trunk (one).
  // Only the trunk first makes a junction.
  EXPECT_EQ(JUNK.Do(world(1), world(0)), nullptr) << "two loops first, one second: no junction";
  const int before = world(1)->nVertices;
  CObject3D* j = JunctionEdgesClose(*scene);
  ASSERT_NE(j, nullptr);
  EXPECT_STREQ(j->Name, "JUNCTION");
  EXPECT_EQ(j->nGroup, 4);
  EXPECT_GT(j->nFaces, 0);
  EXPECT_EQ(world(1)->nVertices, before) << "the sources keep their geometry";
  EXPECT_EQ(scene->nbWorldObjects, 4) << "the result is in no table";
  fx::Release(j);
}

TEST_F(JunctionClose, IndicesThatNameNoObjectGiveNull) {
  const struct {
    int current, previous;
  } cases[] = {{1, -1}, {-1, 0}, {1, 4}, {9000, 0}, {1, 1 << 30}};
  for (const auto& c : cases) {
    scene->SelectedObject = c.current;
    scene->PreviousSelectedObject = c.previous;
    EXPECT_EQ(JunctionEdgesClose(*scene), nullptr) << c.current << " " << c.previous;
  }
  // A slot inside the count that holds nothing.
  fx::Release(world(3));
  world(3) = nullptr;
  scene->SelectedObject = 3;
  scene->PreviousSelectedObject = 0;
  EXPECT_EQ(JunctionEdgesClose(*scene), nullptr);
}

TEST_F(JunctionClose, AddedTableWhenToggled) {
  // The added table holds cubes: closed meshes have no border to stitch.
  TOGGLE_ADDED = 1;
  EXPECT_EQ(JunctionEdgesClose(*scene), nullptr);
}

}  // namespace
