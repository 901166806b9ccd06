// The bone-tree built-ins of world objects on a biped: their registry rows,
// posing, node edits, the hierarchy walk, and the answers for object
// numbers, key slots and nodes that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/gaits.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"

namespace {

// Argument records: ints, floats, one vector over `vec`, or a text.
struct Call {
  std::vector<Variable> v = std::vector<Variable>(SCRIPT_MAX_PARAMS);
  float vec[3] = {0, 0, 0};
  Call(std::initializer_list<double> values, int vectorAt = -1, const char* text = nullptr, int textAt = -1) {
    int k = 0;
    for (double x : values) {
      v[k].type = VAR_FLOAT;
      // A NaN or a value past int's range has no int value (a cast of it is
      // undefined): the record's int is 0 then, its float the value.
      v[k].value_int = std::isfinite(x) && std::fabs(x) < 2147483648.0 ? (int)x : 0;
      v[k].value_float = (float)x;
      k++;
    }
    if (vectorAt >= 0) {
      v[vectorAt].type = VAR_STRUCT;
      v[vectorAt].data_float = vec;
      v[vectorAt].length = 12;
    }
    if (textAt >= 0) {
      v[textAt].type = VAR_TEXT;
      v[textAt].text = const_cast<char*>(text);
    }
  }
  Variable* operator*() { return v.data(); }
};

class Bones : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    for (int i = 0; i < 2; i++) scene->WorldObjects[i] = new CObject3D();
    scene->nbWorldObjects = 2;
    CTree* t = new CTree();
    t->Biped();
    CNode* knee = nullptr;
    t->GetNodeById(t->root, &knee, 13);
    knee->keyEuler[4].Init(0, 0, 40);
    scene->WorldTrees[0] = t;
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    scene->Clean();
  }
  CTree& tree() { return *scene->WorldTrees[0]; }
  CNode* node(int id) {
    CNode* n = nullptr;
    tree().GetNodeById(tree().root, &n, id);
    return n;
  }
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* saved = nullptr;
};

}  // namespace

TEST_F(Bones, RowsAreBound) {
  for (const char* name : {"setWorldBones", "setWorldBonesTwo", "setAlterationBones", "setWorldBonesScale",
                           "setWorldBonesEulers", "addWorldBonesEulers", "getWorldBonesEulers",
                           "setWorldBonesTranslate", "addWorldBonesTranslate", "getWorldBonesTranslate",
                           "getWOTreeIndexBoneByName", "getWOTreeNBNode", "getWOTreeNodePivot",
                           "getWOTreeNodeIDNext", "getWOTreeNodeNBNext"}) {
    const int row = qor::registry::find_builtin(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_TRUE(Translate[row].fn_int) << name;
  }
}

TEST_F(Bones, PoseAndEditNodes) {
  EXPECT_EQ(script_set_world_bones(*Call({0, 3, 4, 0.5})), 0);
  EXPECT_NEAR(node(13)->euler.z, 20, 1e-5);
  EXPECT_EQ(script_set_world_bones_two(*Call({0, 4, 4, 0, 3, 3, 0, 0.25})), 0);
  EXPECT_NEAR(node(13)->euler.z, 30, 1e-4);

  Call set({0, 13, 0}, 2);
  set.vec[0] = 1, set.vec[1] = 2, set.vec[2] = 3;
  EXPECT_EQ(script_set_world_bones_pivot_eulers(*set), 0);
  EXPECT_EQ(script_add_world_bones_pivot_eulers(*set), 0);
  Call get({0, 13, 0}, 2);
  EXPECT_EQ(script_get_world_bones_pivot_eulers(*get), 0);
  EXPECT_FLOAT_EQ(get.vec[2], 6);
  EXPECT_EQ(script_set_world_bones_pivot_trans(*set), 0);
  EXPECT_EQ(script_add_world_bones_pivot_trans(*set), 0);
  Call trans({0, 13, 0}, 2);
  EXPECT_EQ(script_get_world_bones_pivot_trans(*trans), 0);
  EXPECT_FLOAT_EQ(trans.vec[1], 4);
  EXPECT_EQ(script_set_world_bones_pivot_scale(*set), 0);
  EXPECT_FLOAT_EQ(node(13)->scale.x, 1);

  // Node count 17: node 17 changes nothing; modulo below 2 stores 1.
  EXPECT_EQ(script_set_alteration_bones(*Call({0, 17, 5, 0, 0, 4})), 0);
  EXPECT_EQ(tree().alterationOn, 0);
  EXPECT_EQ(script_set_alteration_bones(*Call({0, 16, 5, 0, 0, 0})), 0);
  EXPECT_EQ(node(16)->modulo, 1);
  EXPECT_EQ(script_set_alteration_bones(*Call({0, 16, 5, 0, 0, 5})), 0);
  EXPECT_EQ(node(16)->modulo, 5);
  EXPECT_EQ(tree().alterationOn, 1);
}

TEST_F(Bones, HierarchyWalk) {
  EXPECT_EQ(script_WOtree2(*Call({0})), 17);
  EXPECT_EQ(script_WOtree4(*Call({0, 0})), 3);
  EXPECT_EQ(script_WOtree5(*Call({0, 0, 1})), 12);
  EXPECT_EQ(script_world_get_numbone_by_name(*Call({0, 0}, -1, "L_knee", 1)), 13);
  EXPECT_EQ(script_world_get_numbone_by_name(*Call({0, 0}, -1, "knee", 1)), -1);
  tree().root->SetEuler(0, 0, 90);
  tree().MatrixPalette();
  Call pivot({0, 13, 0}, 2);
  EXPECT_EQ(script_WOtree3(*pivot), 1);
  const CVector want = node(13)->pivot * tree().matrices[13];
  EXPECT_FLOAT_EQ(pivot.vec[0], want.x);
  EXPECT_FLOAT_EQ(pivot.vec[1], want.y);
}

TEST_F(Bones, NumbersThatNameNothing) {
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"no tree", script_set_world_bones(*Call({1, 0, 1, 0.5})), -1},
      {"past the table", script_set_world_bones(*Call({9000, 0, 1, 0.5})), -1},
      {"negative object", script_WOtree2(*Call({-1})), 0},
      {"key past the channels", script_set_world_bones(*Call({0, 0, 1024, 0.5})), -1},
      {"negative key", script_set_world_bones_two(*Call({0, -1, 1, 0.5, 0, 1, 0, 0.5})), -1},
      {"NaN parameter", script_set_world_bones(*Call({0, 0, 1, NAN})), -1},
      {"missing node edit", script_set_world_bones_pivot_eulers(*Call({0, 40, 0}, 2)), 0},
      {"missing node pivot", script_WOtree3(*Call({0, 40, 0}, 2)), 0},
      {"missing node children", script_WOtree4(*Call({0, 40})), 0},
      {"child past the list", script_WOtree5(*Call({0, 0, 3})), -1},
      {"no tree by name", script_world_get_numbone_by_name(*Call({1, 0}, -1, "L_knee", 1)), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_FLOAT_EQ(node(13)->euler.z, 0);  // nothing was posed
}

TEST_F(Bones, PoseRowsAreBound) {
  for (const char* name :
       {"setupWalkBiped", "setupWalkQuadriped", "setupRunQuadriped", "setupRunBiped", "setupJumpBiped",
        "getXYZPivotBonesTree", "getLocalXYZPivotBonesTree", "getEulersPivotBonesTree",
        "getLocalEulersPivotBonesTree", "getLocalApplyXYZPivotBonesTree", "getLocalApplyEulersPivotBonesTree",
        "getPositionPivotBonesObjTree", "getRotationEulersPivotBonesObjTree", "setWOTreeRandom", "setWOTreeReset",
        "setWOTreeResetEulersOnly", "setWOTreeGetNodePosition", "setWOTreeInverseCinematic",
        "setWOTreeConvertToEulers", "setWOTreeNodeEulers", "setWOTreeNodeEulersV", "getWOTreeNodeEulersV",
        "setWOTreeStoreKey", "setWOTreeReadKey"}) {
    const int row = qor::registry::find_builtin(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_TRUE(Translate[row].fn_int) << name;
  }
  for (const char* name : {"getDistanceToGroundBonesTree", "getHorizontalRadiusBonesTree"}) {
    const int row = qor::registry::find_builtin(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_TRUE(Translate[row].fn_float) << name;
  }
}

// (wo, key, elbowL, elbowR, kneeL, kneeR, nbposes, steplen, bassin, gap)
TEST_F(Bones, GaitRowsPassTheirKindAndTwoPosesAtLeast) {
  auto knee = [&](int k) { return node(13)->keyEuler[k].x; };
  EXPECT_EQ(script_set_anim_biped_walk(*Call({0, 100, 3, 6, 13, 10, 0, 3, 5, 4})), 1);
  const float two = knee(100);
  for (int nb : {1, 2}) {
    node(13)->keyEuler[100].Init(0, 0, 0);
    EXPECT_EQ(script_set_anim_biped_walk(*Call({0, 100, 3, 6, 13, 10, (double)nb, 3, 5, 4})), 1);
    EXPECT_FLOAT_EQ(knee(100), two) << nb;
  }
  // Two poses: u = 1/2 sits at key 100 after the turn, for the knee s = 1.
  EXPECT_NE(two, 0);
  struct Case {
    int32_t (*row)(Variable*);
    int kind;
  } cases[] = {{script_set_anim_quadriped_walk, 1}, {script_set_anim_quadriped_run, 2},
               {script_set_anim_biped_run, 3}, {script_set_anim_biped_jump, 4}};
  for (const Case& c : cases) {
    CTree direct;
    direct.Biped();
    ASSERT_EQ(DoFrameWalkRunJump(&direct, c.kind, 200, 5, 3, 5, 4, 3, 6, 13, 10), 1);
    delete scene->WorldTrees[0];
    scene->WorldTrees[0] = new CTree();
    tree().Biped();
    EXPECT_EQ(c.row(*Call({0, 200, 3, 6, 13, 10, 5, 3, 5, 4})), 1) << c.kind;
    CNode* want = nullptr;
    direct.GetNodeById(direct.root, &want, 9);
    for (int k = 200; k < 210; k++) EXPECT_FLOAT_EQ(node(9)->keyEuler[k].x, want->keyEuler[k].x) << c.kind;
  }
  EXPECT_EQ(script_set_anim_biped_walk(*Call({0, 1020, 3, 6, 13, 10, 4, 3, 5, 4})), -1);
  EXPECT_EQ(script_set_anim_biped_walk(*Call({0, 0, 3, 6, 13, 10, 4, -1, 5, 4})), 0);
  EXPECT_EQ(script_set_anim_biped_walk(*Call({1, 0, 3, 6, 13, 10, 4, 3, 5, 4})), -1);
}

TEST_F(Bones, JointMeasures) {
  CObject3D* o = scene->WorldObjects[0];
  o->Init(2, 0);
  o->Vertices[0].Stok = {3, 0, 4};
  o->Vertices[1].Stok = {1, 7, 0};
  uint16_t bones[4] = {13, 0, 0, 0};
  PackBones(o->Vertices[0].Map2, bones);
  PackBones(o->Vertices[1].Map2, bones);
  o->M.Id();
  o->M.Translation(10, 0, 0);
  tree().root->SetEuler(0, 0, 90);
  Call xyz({0, 0, 0}, 2), local({0, 0, 0}, 2);
  EXPECT_EQ(script_get_xyz_bones(*xyz), 0);
  EXPECT_EQ(script_get_local_xyz_bones(*local), 0);
  const CVector p = tree().root->pivot;  // the root turns about its own pivot
  EXPECT_NEAR(local.vec[0], p.x, 1e-4);
  EXPECT_NEAR(local.vec[1], p.y, 1e-4);
  EXPECT_NEAR(xyz.vec[0], p.x + 10, 1e-4);
  Call e1({0, 0, 0}, 2), e2({0, 0, 0}, 2);
  EXPECT_EQ(script_get_rxyz_bones(*e1), 0);
  EXPECT_EQ(script_get_local_rxyz_bones(*e2), 0);
  EXPECT_FLOAT_EQ(e1.vec[2], 90);
  EXPECT_FLOAT_EQ(e2.vec[2], 90);
  // Posed from keys 4 and 4: the knee turns 40 degrees about z.
  Call posed({0, 14, 4, 4, 0, 0}, 5);
  EXPECT_EQ(script_get_local_apply_xyz_bones(*posed), 0);
  tree().MatrixPalette();
  const CVector foot = node(14)->pivot * tree().matrices[14];
  EXPECT_NEAR(posed.vec[0], foot.x, 1e-4);
  EXPECT_NEAR(posed.vec[1], foot.y, 1e-4);
  // Squared horizontal radius of the skinned vertices; the ground distance
  // is their largest y.
  tree().root->keyEuler[5].Init(0, 0, 0);
  node(13)->keyEuler[5].Init(0, 0, 0);
  EXPECT_FLOAT_EQ(script_get_local_radius_bones(*Call({0, 5, 5, 0})), 25);
  EXPECT_FLOAT_EQ(script_get_local_distance_to_ground_bones(*Call({0, 5, 5, 0})), 7);
  EXPECT_FLOAT_EQ(script_get_local_radius_bones(*Call({1, 5, 5, 0})), -1);
  EXPECT_EQ(script_get_xyz_bones(*Call({0, 17, 0}, 2)), 0);  // past the node count: p unchanged
}

TEST_F(Bones, NodeEditsAndRandomAngles) {
  pos_RAND = 0;
  EXPECT_EQ(script_wo_tree_random(*Call({0, 3, 45})), 0);
  for (int id = 0; id < 17; id++) {
    const CVector& e = node(id)->euler;
    for (float c : {e.x, e.y, e.z}) {
      if (id < 3) {
        EXPECT_EQ(c, 0) << id;
        continue;
      }
      EXPECT_EQ(c, std::floor(c)) << id;
      EXPECT_GE(c, -45);
      EXPECT_LE(c, 44);
    }
  }
  EXPECT_EQ(pos_RAND, 3 * 14);
  EXPECT_EQ(script_wo_tree_random(*Call({0, 3, 0})), -1);
  EXPECT_EQ(script_wo_tree_random(*Call({0, 40, 10})), -1);
  node(5)->quaternion.Init(0, 1, 0, 0);
  EXPECT_EQ(script_wo_tree_zero_eulers(*Call({0, 4})), 0);
  EXPECT_EQ(node(5)->euler.x, 0);
  EXPECT_EQ(node(5)->quaternion.s, 0);
  EXPECT_EQ(script_wo_tree_zero(*Call({0, -1})), 0);
  EXPECT_EQ(node(5)->quaternion.s, 0);
  EXPECT_EQ(script_wo_tree_zero(*Call({0, 0})), 0);
  EXPECT_EQ(node(5)->quaternion.s, 1);

  EXPECT_EQ(script_wo_tree_node(*Call({0, 13, 1, 2, 3})), 0);
  Call get({0, 13, 0}, 2);
  EXPECT_EQ(script_wo_tree_node_get(*get), 0);
  EXPECT_FLOAT_EQ(get.vec[2], 3);
  EXPECT_EQ(script_wo_tree_node_get(*Call({1, 13, 0}, 2)), -1);
  EXPECT_EQ(script_wo_tree_node(*Call({0, 40, 1, 2, 3})), -1);
  EXPECT_EQ(script_wo_tree_store(*Call({0, 9})), 0);
  EXPECT_FLOAT_EQ(node(13)->keyEuler[9].y, 2);
  EXPECT_EQ(script_wo_tree_store(*Call({0, 1024})), -1);
  node(13)->SetEuler(0, 0, 0);
  EXPECT_EQ(script_wo_tree_read(*Call({0, 9})), 0);
  EXPECT_FLOAT_EQ(node(13)->euler.x, 1);

  // Folding the quaternion into the angles keeps the pose.
  node(13)->quaternion.SetEuler(0, 30, 0);
  tree().MatrixPalette();
  const CMatrix before = tree().matrices[14];
  EXPECT_EQ(script_wo_tree_cnv(*Call({0})), 0);
  EXPECT_EQ(node(13)->quaternion.s, 1);
  tree().MatrixPalette();
  for (int k = 0; k < 16; k++) EXPECT_NEAR(tree().matrices[14].m[k], before.m[k], 1e-4) << k;
  Call root({0, 0, 0}, 2);
  tree().Reset(tree().root);
  EXPECT_EQ(script_wo_tree_getpos(*root), 0);
  EXPECT_FLOAT_EQ(root.vec[1], tree().root->pivot.y);

  // Inverse kinematics: the hand moves, a missing node answers -1.
  EXPECT_EQ(script_wo_tree_invcine(*Call({0, 4, 0, 0.5, 0})), 0);
  EXPECT_NE(node(3)->quaternion.s, 1);
  EXPECT_EQ(script_wo_tree_invcine(*Call({0, 40, 0, 0.5, 0})), -1);
  EXPECT_EQ(script_wo_tree_invcine(*Call({0, -1, 0, 0.5, 0})), 0);
  EXPECT_EQ(script_wo_tree_invcine(*Call({1, 4, 0, 0.5, 0})), -1);
}
