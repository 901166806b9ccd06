// The bone-tree built-ins of world objects on a biped: their registry rows,
// posing, node edits, the hierarchy walk, and the answers for object
// numbers, key slots and nodes that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/tree.h"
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
      v[k].value_int = (int)x;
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
