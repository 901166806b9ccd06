// Bone trees: child lists, the visited walk, look-ups, matrices, keys, pose
// conversions, presets and processor skinning.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "tests/animation/tree_fixture.h"

using anim_test::BuildTree;
using anim_test::Near;
using anim_test::Node;

TEST(Node, ChildListRefusesDuplicatesAndThe129th) {
  CNode p(nullptr, 0);
  CNode a(&p, 1), b(&p, 2), c(&p, 3);
  EXPECT_STREQ(a.name, "node1");
  EXPECT_TRUE(p.Add(&a));
  EXPECT_FALSE(p.Add(&a));
  EXPECT_TRUE(p.Add(&b));
  EXPECT_TRUE(p.Add(&c));
  p.Del(&a);  // the last child takes the freed slot
  ASSERT_EQ(p.nbChildren, 2);
  EXPECT_EQ(p.children[0], &c);
  EXPECT_EQ(p.children[1], &b);
  EXPECT_EQ(p.IndexNode(&a), -1);
  std::vector<CNode*> many;
  CNode q;
  for (int i = 0; i < 129; i++) many.push_back(new CNode(&q, i));
  for (int i = 0; i < 128; i++) EXPECT_TRUE(q.Add(many[i]));
  EXPECT_FALSE(q.Add(many[128]));
  EXPECT_EQ(q.nbChildren, 128);
  for (CNode* n : many) delete n;
}

TEST(Tree, LookUpsAndIdBound) {
  CTree t;
  BuildTree(t, {-1, 0, 1}, {0, 1, 5});
  EXPECT_EQ(t.NbEntries(), 6);
  CNode* none = reinterpret_cast<CNode*>(0x1);
  t.GetNodeById(t.root, &none, 3);
  EXPECT_EQ(none, reinterpret_cast<CNode*>(0x1));  // untouched when absent
  EXPECT_EQ(Node(t, 5)->id, 5);
  CNode* byName = nullptr;
  t.GetNodeByName(t.root, &byName, "node5");
  EXPECT_EQ(byName, Node(t, 5));
  EXPECT_TRUE(t.ValidQor());
  // A walk from another node right after a full walk sees nothing.
  int count = 0;
  t.GetNbEntries(t.root->children[0], &count);
  EXPECT_EQ(count, 0);
}

TEST(Tree, ValidQorLimits) {
  CTree big;
  BuildTree(big, {-1, 0}, {0, 1536});
  EXPECT_FALSE(big.ValidQor());
  CTree wide;
  BuildTree(wide, {-1});
  for (int i = 0; i < 128; i++) wide.root->Add(new CNode(wide.root, i + 1));
  EXPECT_TRUE(wide.ValidQor());
  CNode* extra = new CNode(wide.root, 200);
  wide.root->children[wide.root->nbChildren++] = extra;  // past Add's limit
  EXPECT_FALSE(wide.ValidQor());
}

TEST(Tree, CyclesIdsPastTheFlagsAndFreeingEveryNode) {
  CTree t;
  BuildTree(t, {-1, 0, 1});
  CNode* leaf = Node(t, 2);
  leaf->Add(Node(t, 1));  // a cycle: 1 -> 2 -> 1
  leaf->Add(t.root);      // and back to the root
  CNode* far = new CNode(leaf, 5000);
  leaf->Add(far);
  EXPECT_EQ(t.NbEntries(), 3);  // the walk ends and skips id 5000
  t.MatrixPalette();
  t.Free();  // frees 5000 as well: the leak check would tell
  EXPECT_EQ(t.root, nullptr);

  CTree large;  // more than the 1,024 ids of a fixed gathering table
  std::vector<int> parent{-1};
  for (int i = 1; i < 1100; i++) parent.push_back(i - 1);
  BuildTree(large, parent);
  EXPECT_EQ(large.NbEntries(), 1100);
  large.MatrixPalette();  // a 1,100-deep chain on the explicit stack
}

// ---- matrices ----

TEST(Matrices, PivotsStayAndScaleAboutTheJoint) {
  CTree t;
  BuildTree(t, {-1, 0});
  t.root->SetPivot(1, 2, 3);
  Node(t, 1)->SetPivot(4, 5, 6);
  t.MatrixPalette();
  CMatrix id;
  id.Id();
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 16; k++) EXPECT_NEAR(t.matrices[i].m[k], id.m[k], 1e-6);

  t.root->SetEuler(0, 0, 90);
  t.MatrixPalette();
  EXPECT_TRUE(Near(t.root->pivot * t.matrices[0], t.root->pivot));

  t.root->SetEuler(0, 0, 0);
  t.root->SetScale(2, 2, 2);
  t.MatrixPalette();
  const CVector p = t.root->pivot;
  EXPECT_TRUE(Near(p * t.matrices[0], p));
  EXPECT_TRUE(Near(CVector{p.x + 1, p.y, p.z} * t.matrices[0], CVector{p.x + 2, p.y, p.z}));
}

TEST(Matrices, AlterationOnlyWhenSwitchedOn) {
  CTree t;
  BuildTree(t, {-1});
  t.root->alterationEuler.Init(0, 0, 90);
  t.MatrixPalette();
  EXPECT_NEAR(t.matrices[0].m[0], 1, 1e-6);
  t.alterationOn = 1;
  t.MatrixPalette();
  EXPECT_NEAR(t.matrices[0].m[0], 0, 1e-6);
}

TEST(Matrices, PivotEditsAndExtents) {
  CTree t;
  t.Biped();
  float lo = 1e30f;
  t.GetMin_x(t.root, &lo);
  EXPECT_FLOAT_EQ(lo, -11.5f);
  float width = 0;
  t.GetScale_x(t.root, &width);
  EXPECT_FLOAT_EQ(width, 11.5f);
  t.ScaleY(1, 1, 1, 2, 2, 2);
  EXPECT_FLOAT_EQ(Node(t, 11)->pivot.y, 60);    // below the origin: doubled
  EXPECT_FLOAT_EQ(Node(t, 15)->pivot.y, -4);    // above: first vector
  const CVector before = Node(t, 13)->pivot;
  t.ResetFlags();
  t.AddLengthBonesAfterNode(t.root, 1);  // three children: nothing
  EXPECT_TRUE(Near(Node(t, 13)->pivot, before));
  CNode* knee = Node(t, 13);
  CNode* hip = Node(t, 12);
  CVector d = knee->pivot - hip->pivot;
  d.Normalise();
  t.ResetFlags();
  t.AddLengthBonesAfterNode(hip, 2);
  EXPECT_TRUE(Near(knee->pivot, before + d * 2));
}

// ---- keys ----

TEST(Keys, AlterationSwing) {
  struct Case {
    int a, b;
    float t, x;
  } cases[] = {{1, 2, 0, 7.0710678f}, {2, 3, 0, 10}, {4, 5, 0, 0}, {0, 1, 0, 0}};
  CTree t;
  BuildTree(t, {-1});
  for (const Case& c : cases) {
    t.root->modulo = 4;
    t.root->alteration.Init(10, 0, 0);
    ASSERT_TRUE(t.InterpolateKeys(c.a, c.b, c.t));
    EXPECT_NEAR(t.root->alterationEuler.x, c.x, 1e-4) << c.a << " " << c.b;
  }
  EXPECT_FLOAT_EQ(mod1(-0.25f), 0.75f);
  EXPECT_FLOAT_EQ(mod1(0), 1);
  EXPECT_FLOAT_EQ(mod1(2), 0);
  t.root->modulo = 0;  // counts as 1: no division by zero
  ASSERT_TRUE(t.InterpolateKeys(0, 1, 0.5f));
  EXPECT_NEAR(t.root->alterationEuler.x, 10, 1e-4);
}

TEST(Keys, InterpolationCopiesExtrapolatesAndBlends) {
  CTree t;
  BuildTree(t, {-1, 0});
  CNode* n = Node(t, 1);
  n->keyEuler[3].Init(10, 20, 30);
  n->keyEuler[4].Init(20, 20, 30);
  n->keyTranslate[4].Init(2, 0, 0);
  n->keyEuler[7].Init(100, 0, 0);
  ASSERT_TRUE(t.InterpolateKeys(3, 3, 0.7f));
  EXPECT_TRUE(Near(n->euler, {10, 20, 30}));
  ASSERT_TRUE(t.InterpolateKeys(3, 4, 1.5f));  // not clamped
  EXPECT_TRUE(Near(n->euler, {25, 20, 30}));
  EXPECT_TRUE(Near(n->translate, {3, 0, 0}));
  ASSERT_TRUE(t.InterpolateKeysTwoAnim(3, 4, 0.5f, 7, 7, 0, 0));
  EXPECT_TRUE(Near(n->euler, {15, 20, 30}));
  ASSERT_TRUE(t.InterpolateKeysTwoAnim(3, 4, 0.5f, 7, 7, 0, 1));
  EXPECT_TRUE(Near(n->euler, {100, 0, 0}));
  EXPECT_EQ(t.lastWasTwoAnim, 1);
  EXPECT_EQ(t.lastKeyA2, 7);
}

TEST(Keys, SlotsOutsideTheChannelsAndNaNChangeNothing) {
  CTree t;
  BuildTree(t, {-1});
  t.root->SetEuler(1, 2, 3);
  EXPECT_FALSE(t.StoreKey(1024));
  EXPECT_FALSE(t.ReadKey(-1));
  EXPECT_FALSE(t.CleanKey(5000));
  EXPECT_FALSE(t.InterpolateKeys(0, 1024, 0.5f));
  EXPECT_FALSE(t.InterpolateKeys(0, 1, NAN));
  EXPECT_FALSE(t.InterpolateKeysTwoAnim(0, 1, 0.5f, -3, 1, 0, 0.5f));
  EXPECT_FALSE(t.InterpolateKeysTwoAnim(0, 1, 0.5f, 0, 1, 0, NAN));
  EXPECT_TRUE(Near(t.root->euler, {1, 2, 3}));
}

TEST(Keys, CleanBackupRestore) {
  CTree t;
  BuildTree(t, {-1, 0});
  CNode* n = Node(t, 1);
  n->SetEuler(5, 6, 7);
  n->SetTranslate(1, 1, 1);
  ASSERT_TRUE(t.StoreKey(9));
  ASSERT_TRUE(t.CleanKey(9));
  ASSERT_TRUE(t.ReadKey(9));
  EXPECT_TRUE(Near(n->euler, {0, 0, 0}));
  EXPECT_TRUE(Near(n->scale, {1, 1, 1}));
  n->SetEuler(5, 6, 7);
  t.BackupKey();
  t.InterpolateKeys(0, 1, 0.3f);
  t.RestoreKey();
  EXPECT_TRUE(Near(n->euler, {5, 6, 7}));
  n->alteration.Init(1, 1, 1);
  n->modulo = 9;
  t.ResetAlteration();
  EXPECT_EQ(n->modulo, 1);
}

// ---- pose conversions ----

TEST(Pose, ConversionsKeepTheRotation) {
  CQuaternion id;
  id.Id();
  CVector out;
  CNVEulers({30, 0, 0}, id, &out);
  EXPECT_TRUE(Near(out, {30, 0, 0}));

  CTree t;
  BuildTree(t, {-1});
  t.root->quaternion.AxisAngle({0, 1, 0}, 1.5707964f);
  CMatrix want;
  want.Id();
  want.Mq(t.root->quaternion);
  t.Fix2Eulers();
  CMatrix got;
  got.Id();
  got.RotationDegre(t.root->euler);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(got.m[k], want.m[k], 1e-4);
  EXPECT_FLOAT_EQ(t.root->quaternion.s, 1);

  t.root->SetEuler(20, -35, 50);
  t.root->keyEuler[12].Init(-10, 40, 170);
  t.Fix2Quats();
  EXPECT_TRUE(Near(t.root->euler, {0, 0, 0}));
  t.Fix2Eulers();
  EXPECT_TRUE(Near(t.root->euler, {20, -35, 50}, 1e-2f));
  EXPECT_TRUE(Near(t.root->keyEuler[12], {-10, 40, 170}, 1e-2f));
}

TEST(Pose, FixThePoseOnMoreThan256Bones) {
  CTree t;
  std::vector<int> parent{-1};
  for (int i = 1; i < 300; i++) parent.push_back(i - 1);
  BuildTree(t, parent);
  for (int i = 0; i < 300; i++) Node(t, i)->SetPivot(0, (float)i, 0);
  t.ReadKey(0);
  t.MatrixPalette();
  t.FixThePose();
  for (int i = 0; i < 300; i++) EXPECT_TRUE(Near(Node(t, i)->keyEuler[0], {0, 0, 0})) << i;
  EXPECT_TRUE(Near(Node(t, 299)->pivot, {0, 299, 0}));
}

TEST(Pose, FixThePoseBakesTheCurrentPose) {
  CTree t;
  BuildTree(t, {-1, 0});
  CNode* c = Node(t, 1);
  c->SetPivot(0, 10, 0);
  t.root->SetEuler(0, 0, 90);
  t.root->keyEuler[2].Init(0, 0, 90);
  t.MatrixPalette();
  const CVector posed = c->pivot * t.matrices[1];
  t.FixThePose();
  EXPECT_TRUE(Near(c->pivot, posed));
  EXPECT_TRUE(Near(t.root->keyEuler[2], {0, 0, 0}, 1e-3f));  // key 2 equals the baked pose
  EXPECT_TRUE(Near(t.root->euler, {0, 0, 0}));
}

TEST(Pose, Centers) {
  CTree t;
  BuildTree(t, {-1, 0});
  t.root->keyTranslate[5].Init(1, 0, 0);
  Node(t, 1)->keyTranslate[5].Init(0, 2, 0);
  t.Centers();
  EXPECT_TRUE(Near(t.keyCentres[5], {0, 2, 0}));
  EXPECT_TRUE(Near(t.keyCentres[6], {0, 0, 0}));
}

// ---- presets ----

TEST(Presets, BipedAndQuadriped) {
  CTree b;
  b.Biped();
  EXPECT_EQ(b.NbEntries(), 17);
  CNode* knee = nullptr;
  b.GetNodeByName(b.root, &knee, "L_knee");
  ASSERT_NE(knee, nullptr);
  EXPECT_EQ(knee->id, 13);
  b.MatrixPalette();
  for (int i = 0; i < 17; i++) EXPECT_FLOAT_EQ(b.matrices[i].m[0], 1);
  const char* up[] = {"L_elbow", "L_shoulder", "neck", "torso", "abdomen", "basin"};
  CNode* n = nullptr;
  b.GetNodeByName(b.root, &n, "L_hand");
  for (const char* name : up) {
    n = n->parent;
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, name);
  }
  EXPECT_EQ(n->parent, nullptr);

  CTree q;
  q.Quadriped();
  EXPECT_EQ(Node(q, 8)->parent, Node(q, 16));
  EXPECT_EQ(Node(q, 16)->nbChildren, 1);
  EXPECT_EQ(Node(q, 16)->children[0], Node(q, 8));
  EXPECT_STREQ(Node(q, 3)->name, "node3");
}

// ---- skinning ----

TEST(Skinning, WeightsAreCleanedAtUse) {
  struct Case {
    uint16_t bones[4];
    float w[4];
    uint16_t bone0;
    float w0, w1;
  } cases[] = {
      {{1, 2, 0, 0}, {0.5f, 0.5f, 0, 0}, 1, 0.5f, 0.5f},
      {{1, 2, 0, 0}, {NAN, 1, 0, 0}, 0, 0, 1},       // NaN dropped
      {{1, 2, 0, 0}, {-1, 3, 0, 0}, 0, 0, 1},        // negative dropped, rest to 1
      {{1, 2, 0, 0}, {0, 0, 0, 0}, 0, 1, 0},         // all zero: bone 0 alone
      {{9, 2, 0, 0}, {1, 1, 0, 0}, 0, 0, 1},         // bone past the palette
      {{300, 2, 0, 0}, {1, 1, 0, 0}, 0, 0, 1},       // past 256 with 8 bones
  };
  for (const Case& c : cases) {
    SkinWeights s = CleanSkinWeights(c.bones, c.w, 8);
    EXPECT_EQ(s.bone[0], c.bone0);
    EXPECT_FLOAT_EQ(s.weight[0], c.w0);
    EXPECT_FLOAT_EQ(s.weight[1], c.w1);
  }
  CVector2 map2;
  const uint16_t b[4] = {1, 300, 65535, 7};
  uint16_t back[4];
  PackBones(map2, b);
  UnpackBones(map2, back);
  for (int i = 0; i < 4; i++) EXPECT_EQ(back[i], b[i]);
}

TEST(Skinning, TwoBonesBlend) {
  CMatrix pal[2];
  pal[0].Id();
  pal[1].Id();
  pal[1].Translation(10, 0, 0);
  const CVector p[2] = {{1, 2, 3}, {1, 2, 3}};
  const uint16_t bones[4] = {0, 1, 0, 0};
  const float w[4] = {0.25f, 0.75f, 0, 0};
  const SkinWeights sw[2] = {CleanSkinWeights(bones, w, 2), {{5, 0, 0, 0}, {1, 0, 0, 0}}};
  CVector out[2];
  SkinMesh({p, nullptr, sw, 2}, pal, 2, out, nullptr);
  EXPECT_TRUE(Near(out[0], {8.5f, 2, 3}));
  EXPECT_TRUE(Near(out[1], {1, 2, 3}));  // a bone outside the palette: unskinned
}
