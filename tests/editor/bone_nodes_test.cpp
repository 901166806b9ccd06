// Bone-node editing: deletion and renumbering, the chain collapse with its
// folded keys against Eigen's quaternion products, and damaged tables.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "editor/bone_nodes.h"
#include "editor/editor_input.h"
#include "render/api/api.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"

namespace {

struct BoneNodeTable : ::testing::Test {
  CObject3D* mesh = nullptr;
  void SetUp() override {
    ASSERT_TRUE(Scene.WorldNodes);
    mesh = new CObject3D;
    mesh->Init(8, 0);
    Scene.WorldObjects[0] = mesh;
    Scene.nbWorldObjects = 1;
    Scene.WorldTrees[0] = nullptr;
  }
  void TearDown() override {
    for (int i = 0; i < QOR_NODES_PER_OBJECT; i++) {
      delete Scene.WorldNodes[0][i];
      Scene.WorldNodes[0][i] = nullptr;
    }
    Scene.WorldNoding[0] = 0;
    mesh->Free();
    delete mesh;
    Scene.WorldObjects[0] = nullptr;
    Scene.nbWorldObjects = 0;
  }
  // n nodes with ids 0 .. n - 1, each a child of `parents[i]` (-1 none).
  void Nodes(const std::vector<int>& parents) {
    for (size_t i = 0; i < parents.size(); i++) Scene.WorldNodes[0][i] = new CNode(nullptr, int(i));
    for (size_t i = 0; i < parents.size(); i++)
      if (parents[i] >= 0) Scene.WorldNodes[0][parents[i]]->Add(Scene.WorldNodes[0][i]);
    Scene.WorldNoding[0] = int16_t(parents.size());
  }
  CNode* N(int i) { return Scene.WorldNodes[0][i]; }
  void Bind(int v, uint16_t b0, uint16_t b1, uint16_t b2 = 0) {
    const uint16_t b[4] = {b0, b1, b2, b2};
    PackBones(mesh->Vertices[v].Map2, b);
    mesh->Vertices[v].Diffuse = {0.25f, 0.25f, 0.25f, 0.25f};
  }
  uint16_t Bone(int v, int k) {
    uint16_t b[4];
    UnpackBones(mesh->Vertices[v].Map2, b);
    return b[k];
  }
};

}  // namespace

TEST_F(BoneNodeTable, DeletingTheLastAndTheFirstNode) {
  Nodes({-1, 0, 0});
  Bind(0, 2, 1);
  CNode* last = N(2);
  EXPECT_TRUE(deleteNode(Scene, 0, last));
  EXPECT_EQ(Scene.WorldNoding[0], 2);
  EXPECT_EQ(N(2), nullptr);
  EXPECT_EQ(Bone(0, 0), 2);  // keeps the number
  EXPECT_EQ(N(0)->nbChildren, 1);
  EXPECT_FALSE(deleteNode(Scene, 0, last = nullptr));
  TearDown();
  SetUp();
  Nodes({-1, 0, 0});
  Bind(0, 2, 0);
  CNode* moved = N(2);
  EXPECT_TRUE(deleteNode(Scene, 0, N(0)));
  EXPECT_EQ(N(0), moved);
  EXPECT_EQ(N(0)->id, 0);
  EXPECT_EQ(Bone(0, 0), 0);
  EXPECT_EQ(Scene.WorldNoding[0], 2);
}

TEST_F(BoneNodeTable, ChainCollapseFoldsKeysAndRemovesTheMiddle) {
  // root 0 -> parent 1 -> a 2 -> b 3 -> node 4
  Nodes({-1, 0, 1, 2, 3});
  CNode *parent = N(1), *a = N(2), *node = N(4);
  for (int k = 0; k < 300; k++) {
    const float t = 0.01f * k;
    parent->keyQuaternion[k].Init(std::cos(t), 0.6f * std::sin(t), 0, 0.8f * std::sin(t));
    a->keyQuaternion[k].Init(std::cos(2 * t), 0, std::sin(2 * t), 0);
    parent->keyTranslate[k] = {1, 0, 0};
    a->keyTranslate[k] = {0, float(k), 0};
  }
  std::vector<CQuaternion> before(parent->keyQuaternion, parent->keyQuaternion + 300);
  Bind(0, 2, 3, 5);
  Bind(1, 4, 0, 5);
  OptimizeNode(Scene, 0, parent, node);
  ASSERT_EQ(Scene.WorldNoding[0], 3);
  EXPECT_EQ(parent->children[0], node);
  EXPECT_EQ(node->parent, parent);
  EXPECT_EQ(N(2), node);
  EXPECT_EQ(node->id, 2);
  for (int k = 0; k < 300; k++) {
    const CQuaternion& q = parent->keyQuaternion[k];
    if (k >= NODE_FOLDED_KEYS) {
      EXPECT_EQ(q.s, before[size_t(k)].s);
      continue;
    }
    const Eigen::Quaternionf p(before[size_t(k)].s, before[size_t(k)].n.x, before[size_t(k)].n.y,
                               before[size_t(k)].n.z);
    const float t = 0.01f * k;
    const Eigen::Quaternionf r(std::cos(2 * t), 0, std::sin(2 * t), 0);
    const Eigen::Quaternionf want = p * r;
    EXPECT_NEAR(q.s, want.w(), 1e-6f);
    EXPECT_NEAR(q.n.x, want.x(), 1e-6f);
    EXPECT_NEAR(q.n.y, want.y(), 1e-6f);
    EXPECT_NEAR(q.n.z, want.z(), 1e-6f);
    EXPECT_FLOAT_EQ(parent->keyTranslate[k].y, float(k));
  }
  // a and b bound to parent; node renumbered 4 -> 2; entries 2, 3 cleared.
  EXPECT_EQ(Bone(0, 0), 1);
  EXPECT_EQ(Bone(0, 1), 1);
  EXPECT_EQ(Bone(1, 0), 2);
  EXPECT_EQ(Bone(0, 2), 0);
  EXPECT_EQ(mesh->Vertices[0].Diffuse.b, 0);
  EXPECT_EQ(mesh->Vertices[0].Diffuse.a, 0);
}

TEST_F(BoneNodeTable, CollapseStopsAtTwoChildrenAndOnACycle) {
  // parent 1 -> a 2 -> {b 3, c 4}, b -> node 5
  Nodes({-1, 0, 1, 2, 2, 3});
  OptimizeNode(Scene, 0, N(1), N(5));
  EXPECT_EQ(Scene.WorldNoding[0], 6);
  EXPECT_EQ(N(1)->children[0], N(2));
  TearDown();
  SetUp();
  // root 0 -> a 1 -> b 2 -> a (a cycle of single children); 3 stands apart.
  Nodes({-1, 0, 1, -1});
  N(2)->Add(N(1));
  SetPrev(N(0));  // ends
  OptimizeNode(Scene, 0, N(3), N(2));  // the climb ends after the node count
  EXPECT_EQ(Scene.WorldNoding[0], 4);
  EXPECT_EQ(N(3)->nbChildren, 0);
  // A package count past the row is held to it.
  Scene.WorldNoding[0] = 30000;
  FormatIndicesAndWeights(Scene, 0);
  EXPECT_FALSE(deleteNode(Scene, 0, reinterpret_cast<CNode*>(&Scene)));
  Scene.WorldNoding[0] = 4;
}

TEST_F(BoneNodeTable, RebindingAndCopies) {
  Nodes({-1, 0, 1, 1});
  Bind(0, 3, 65535);
  ReplaceNodingIndex(Scene, 0, -1, 7);  // -1 is 65535 as a 16-bit number
  EXPECT_EQ(Bone(0, 1), 7);
  RecursReplaceNodingNode(Scene, 0, 0, N(1));
  EXPECT_EQ(Bone(0, 0), 0);
  EXPECT_EQ(N(2)->id, -1);
  EXPECT_EQ(N(1)->id, 1);
  N(3)->id = 3;
  N(2)->keyEuler[1000] = {1, 2, 3};
  N(2)->pivot = {4, 5, 6};
  CopyDataNode(N(3), N(2));
  EXPECT_EQ(N(3)->keyEuler[1000].z, 3);
  EXPECT_EQ(N(3)->pivot.x, 4);
  EXPECT_EQ(N(3)->id, 3);
  NodeKeys held;
  held.shift = true;
  Scene.SelectedObject = 0;
  EXPECT_EQ(TestSelectionTempNode(Scene, held), -1);
  TOGGLE_ADDED = 1;
  EXPECT_EQ(TestSelectionTempNode(Scene, NodeKeys{}), -1);
  TOGGLE_ADDED = 0;
}

TEST_F(BoneNodeTable, PickTakesTheNodeNearerTheCamera) {
  // Looking down +z from the origin: focal distance 100 over a 200 x 200
  // window, the mouse at its centre.
  C3DAPIBASE& a = Render;
  const CMatrix saved[4] = {a.WorldMatrixCopy, a.ViewMatrix, a.ProjMatrix, a.ViewportMatrix};
  const float focal = a.FocalDistance;
  CMatrix id, p, vp;
  id.Id();
  for (float& e : p.m) e = 0;
  const float zn = 0.1f, zf = 1000.0f, q = zf / (zf - zn);
  p.m[0] = p.m[5] = 1;
  p.m[10] = q, p.m[11] = 1, p.m[14] = -q * zn;
  vp.Id();
  vp.m[0] = vp.m[5] = vp.m[12] = vp.m[13] = 100;
  a.WorldMatrixCopy = a.ViewMatrix = id;
  a.ProjMatrix = p;
  a.ViewportMatrix = vp;
  a.FocalDistance = 100;
  int mx = 100, my = 100;
  int* const oldX = EditorInput.mouseX;
  int* const oldY = EditorInput.mouseY;
  EditorInput.mouseX = &mx, EditorInput.mouseY = &my;
  Nodes({-1, 0, 0});
  N(0)->pivot = {30, 0, 10};  // off to the side
  N(1)->pivot = {0, 0.2f, 10};
  N(2)->pivot = {0, -0.2f, 5};
  mesh->Radius = 20;  // a pick size of 1
  Scene.SelectedObject = 0;
  TOGGLE_ADDED = 0;
  EXPECT_EQ(TestSelectionTempNode(Scene, NodeKeys{}), 2);
  EXPECT_EQ(closeNode(Scene, {0, 0, 10}, 1), 1);
  EXPECT_EQ(closeNode(Scene, {0, 0, -10}, 1), 0);  // behind the camera
  mx = 190;
  EXPECT_EQ(TestSelectionTempNode(Scene, NodeKeys{}), -1);
  EditorInput.mouseX = oldX, EditorInput.mouseY = oldY;
  a.WorldMatrixCopy = saved[0], a.ViewMatrix = saved[1], a.ProjMatrix = saved[2], a.ViewportMatrix = saved[3];
  a.FocalDistance = focal;
}
