// Node-list walks, the mesh-and-skeleton transforms and the vertex-to-bone
// queries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/skin_lists.h"
#include "animation/skinning.h"
#include "mesh/object3d.h"
#include "tests/animation/tree_fixture.h"

using anim_test::BuildTree;
using anim_test::Near;
using anim_test::Node;

namespace {

// A mesh of one triangle per vertex triple, each vertex bound to `bones`.
struct Mesh {
  CObject3D o;
  explicit Mesh(const std::vector<CVector>& points, const std::vector<std::vector<uint16_t>>& bones) {
    o.Init((int)points.size(), (int)points.size() / 3);
    for (size_t i = 0; i < points.size(); i++) {
      o.Vertices[i].Stok = points[i];
      uint16_t b[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < bones[i].size() && k < 4; k++) b[k] = bones[i][k];
      PackBones(o.Vertices[i].Map2, b);
    }
    for (int f = 0; f < o.nFaces; f++) {
      o.Faces[f].n0 = 3 * f;
      o.Faces[f].n1 = 3 * f + 1;
      o.Faces[f].n2 = 3 * f + 2;
      o.Faces[f].v0 = &o.Vertices[3 * f];
      o.Faces[f].v1 = &o.Vertices[3 * f + 1];
      o.Faces[f].v2 = &o.Vertices[3 * f + 2];
    }
  }
  ~Mesh() { o.Free(); }
};

std::vector<int> Ids(const NodeList& l) {
  std::vector<int> ids;
  for (const CNode* n : l.nodes) ids.push_back(n->id);
  return ids;
}

}  // namespace

TEST(SkinLists, Walks) {
  CTree t;
  t.Biped();
  NodeList all;
  recursSkinNode(&t, t.root, all);
  EXPECT_EQ(all.size(), 17);
  EXPECT_EQ(all.nodes[0], t.root);
  // From another node the flags are not cleared: nothing new is met.
  NodeList again;
  recursSkinNode(&t, Node(t, 12), again);
  EXPECT_EQ(again.size(), 0);
  // The root listed again under a leaf is walked once.
  Node(t, 14)->Add(t.root);
  all.clear();
  recursSkinNode(&t, t.root, all);
  EXPECT_EQ(all.size(), 17);
  NodeList flagless;
  nodingSkinNode(Node(t, 12), flagless);
  EXPECT_EQ(Ids(flagless), (std::vector<int>{12, 13, 14, 0, 9, 10, 11, 16, 8, 1, 2, 3, 4, 5, 6, 7, 15}));
  Node(t, 14)->Del(t.root);
  NodeList leg;
  nodingSkinNode(Node(t, 12), leg);
  EXPECT_EQ(Ids(leg), (std::vector<int>{12, 13, 14}));
  EXPECT_EQ(PREV_RECNODES(leg, 0), nullptr);
  EXPECT_EQ(PREV_RECNODES(leg, 2), Node(t, 13));
  EXPECT_EQ(PREV_RECNODES(leg, 9), nullptr);
  DepthList d;
  NEXTS(1, Node(t, 12), d);
  EXPECT_EQ(d.nodes.size(), 3u);
  EXPECT_EQ(d.depth, 3);
}

// Baking a rotation into mesh and skeleton leaves every skinned vertex
// where the rotated object showed it.
TEST(SkinLists, BakedRotationKeepsTheSkinnedShape) {
  for (CVector rot : {CVector{0, 0, 0}, CVector{20, 90, -35}}) {
    SCOPED_TRACE(rot.y);
    CTree t;
    t.Biped();
    Node(t, 13)->keyEuler[5].Init(0, 30, 10);
    Node(t, 12)->keyQuaternion[5].SetEuler(15, 0, 0);
    t.root->keyTranslate[5].Init(1, 2, 3);
    Mesh m({{4, 25, 0}, {4, 30, 1}, {-4, 20, 0}}, {{14}, {13}, {10}});
    m.o.Rot = rot;
    CMatrix R;
    R.Id();
    R.RotationDegre(rot);
    std::vector<CVector> want;
    t.InterpolateKeys(5, 5, 0);
    t.MatrixPalette();
    const int bone[3] = {14, 13, 10};
    for (int i = 0; i < 3; i++) want.push_back(m.o.Vertices[i].Stok * t.matrices[bone[i]] * R);
    ApplyTransformTree(&m.o, &t, 5);
    EXPECT_TRUE(Near(m.o.Rot, {0, 0, 0}));
    for (int i = 0; i < 17; i++) EXPECT_TRUE(Near(Node(t, i)->keyEuler[5], {0, 0, 0})) << i;
    t.MatrixPalette();  // posed as key 5 by the bake
    for (int i = 0; i < 3; i++) EXPECT_TRUE(Near(m.o.Vertices[i].Stok * t.matrices[bone[i]], want[i], 1e-3)) << i;
    if (rot.y == 0) {
      EXPECT_TRUE(Near(t.root->keyTranslate[5], {1, 2, 3}));
    }
  }
}

TEST(SkinLists, ScalingMirrorsAndTurnsFaces) {
  struct Case {
    CVector s;
    bool meshOnly, turned;
    CVector angles;  // of folded (10, 20, 30)
  } cases[] = {
      {{-1, 1, 1}, false, true, {1, -1, -1}},
      {{-1, -1, 1}, false, false, {-1, 1, -1}},
      {{1, 1, -2}, false, true, {-1, -1, 1}},
      {{2, 2, 2}, false, false, {1, 1, 1}},
      {{-1, 1, 1}, true, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s.x * 100 + c.s.y * 10 + c.s.z);
    CTree t;
    t.Biped();
    CNode* k = Node(t, 13);
    k->keyEuler[2].Init(10, 20, 30);
    k->keyTranslate[2].Init(1, 1, 1);
    Mesh m({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}, {{13}, {13}, {13}});
    ApplyScalingTreeMulM(&m.o, &t, c.s, c.meshOnly);
    EXPECT_TRUE(Near(m.o.Vertices[1].Stok, {4 * c.s.x, 5 * c.s.y, 6 * c.s.z}));
    EXPECT_EQ(m.o.Faces[0].n1, c.turned ? 2 : 1);
    if (c.meshOnly) {
      EXPECT_TRUE(Near(k->keyEuler[2], {10, 20, 30}));
      EXPECT_TRUE(Near(k->pivot, {4, 19.5f, 0.7f}));
      continue;
    }
    EXPECT_TRUE(Near(k->pivot, {4 * c.s.x, 19.5f * c.s.y, 0.7f * c.s.z}));
    EXPECT_TRUE(Near(k->keyTranslate[2], c.s));
    EXPECT_TRUE(Near(k->keyEuler[2], {10 * c.angles.x, 20 * c.angles.y, 30 * c.angles.z}, 1e-3));
    EXPECT_FLOAT_EQ(k->keyQuaternion[2].s, 1);
  }
}

TEST(SkinLists, BoneQueries) {
  Mesh m({{0, 0, 0}, {1, 5, 2}, {9, 9, 9}, {0, 0, 0}, {3, 1, 1}, {0, 0, 0}},
         {{7, 2}, {1, 7}, {3}, {300, 301}, {300, 2}, {300, 301}});
  EXPECT_FLOAT_EQ(SizeIndex(&m.o, 7), 5);  // the y side
  EXPECT_FLOAT_EQ(SizeIndex(&m.o, 4), -20000000.0f);
  ReplaceIndexC(&m.o, 7, 8);
  EXPECT_FLOAT_EQ(SizeIndex(&m.o, 7), -20000000.0f);
  EXPECT_FLOAT_EQ(SizeIndex(&m.o, 8), 5);
  uint16_t b[4];
  UnpackBones(m.o.Vertices[1].Map2, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 8);
  // Node ids past 255 have their own marks: 300 and 301 hang on 299.
  CTree t;
  BuildTree(t, {-1, 0, 1, 1}, {0, 299, 300, 301});
  for (int i = 0; i < m.o.nVertices; i++) m.o.Vertices[i].mark = i < 5 ? 7 : 6;
  EXPECT_TRUE(Shared(&m.o, Node(t, 299), 7));
  EXPECT_EQ(m.o.Vertices[3].tag, 1);
  EXPECT_NE(m.o.Vertices[4].tag, 1);  // bone 2 is not below 299
  EXPECT_NE(m.o.Vertices[5].tag, 1);  // another tag
  EXPECT_FALSE(Shared(&m.o, Node(t, 301), 7));
  std::vector<int> marks(302, 0);
  recursTreeObject(&m.o, Node(t, 299), marks);
  EXPECT_EQ(marks[300] + marks[301] + marks[299], 3);
  EXPECT_EQ(marks[0], 0);
  ApplyTranslationTree(&m.o, &t, {1, 2, 3});
  EXPECT_TRUE(Near(Node(t, 300)->pivot, {1, 2, 3}));
  CNode* row[2] = {Node(t, 300), nullptr};
  ApplyTranslationNoding(row, 2, {1, 0, 0});
  EXPECT_TRUE(Near(Node(t, 300)->pivot, {2, 2, 3}));
}
