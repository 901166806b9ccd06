// The skeleton, node-graph and skin-weight blocks: every skeleton layout
// read by the block reader, the blocks' refusals, and a package with all
// three written, decoded by tools/qor_dump.py and loaded back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "animation/mapping.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/qorload_internal.h"
#include "scene/skeletons.h"
#include "scene_fixture.h"
#include "tests/animation/tree_records.h"

using namespace scenetest;

namespace {

struct Block {
  std::vector<uint8_t> b;
  void i32(int32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void raw(const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); }
};

// A scene with `n` world objects of one vertex each.
std::unique_ptr<QOR> WorldScene(int n) {
  auto q = std::make_unique<QOR>();
  for (int i = 0; i < n; i++) {
    q->WorldObjects[i] = new CObject3D();
    q->WorldObjects[i]->Init(1, 0);
  }
  q->nbWorldObjects = n;
  return q;
}

void DropWorld(QOR& q) {
  for (int i = 0; i < q.nbWorldObjects; i++) {
    if (!q.WorldObjects[i]) continue;
    q.WorldObjects[i]->Free();
    delete q.WorldObjects[i];
    q.WorldObjects[i] = nullptr;
  }
}

const std::vector<anim_test::StoredNode> TWO = {{-1, {1}, "hip"}, {0, {}, "knee"}};

}  // namespace

TEST(Skeletons, EveryBlockKindReadsItsLayout) {
  struct Kind {
    int kind, version;
    bool base, drawing;
  } kinds[] = {{1, 0, false, false},   {2, 1001, false, false}, {3, 1001, true, false}, {4, 1002, true, false},
               {5, 1003, true, false}, {6, 1003, true, true},   {7, 1004, true, true},  {8, 1005, true, true},
               {9, 1006, true, true},  {10, 1007, true, true}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.kind);
    BoneTreeLayout l;
    ASSERT_TRUE(BoneTreeLayoutOf(k.kind, &l));
    EXPECT_EQ(l.version, k.version);
    const anim_test::Layout* layout = nullptr;
    for (const anim_test::Layout& a : anim_test::LAYOUTS)
      if (a.version == k.version) layout = &a;
    ASSERT_NE(layout, nullptr);
    Block b;
    b.i32(1);
    if (k.drawing) {
      b.i32(77);
      b.i32(5);
    }
    const std::vector<uint8_t> rec = anim_test::Record(*layout, TWO);
    b.raw(rec.data(), rec.size());
    b.i32(-1);
    auto q = WorldScene(4);
    q->Header.BoneTreesMode = k.kind;
    QORReader r(*q, b.b.data(), b.b.size());
    r.worldBase = 2;  // a merge load: layouts 1 and 2 keep the stored index
    r.section = "skeletons";
    ASSERT_TRUE(ReadBoneTrees(r)) << q->LoadError;
    EXPECT_EQ(r.in.left(), 0u);
    const int slot = k.base ? 3 : 1;
    ASSERT_NE(q->WorldTrees[slot], nullptr);
    CTree* t = q->WorldTrees[slot];
    EXPECT_EQ(t->NbEntries(), 2);
    EXPECT_STREQ(t->root->children[0]->name, layout->names ? "knee" : "node1");
    EXPECT_EQ(q->WorldBoneSettings[slot][0], k.drawing ? 77 : 0);
    EXPECT_EQ(q->WorldBoneSettings[slot][1], k.drawing ? 5 : 0);
    DropWorld(*q);
  }
  BoneTreeLayout l;
  EXPECT_FALSE(BoneTreeLayoutOf(11, &l));
  // Kind 11: no block, the node graphs start at the same place.
  auto q = WorldScene(1);
  q->Header.BoneTreesMode = 11;
  const int32_t next = 0;
  QORReader r(*q, (const uint8_t*)&next, 4);
  EXPECT_TRUE(ReadBoneTrees(r));
  EXPECT_EQ(r.in.pos, 0u);
  DropWorld(*q);
}

TEST(Skeletons, BlockRefusalsSayWhereAndWhy) {
  std::vector<uint8_t> bad = anim_test::Record(anim_test::LAYOUTS[7], TWO);
  const size_t link1 = 32 + 2 * 64 + 520;  // node 1's link block
  int32_t childOfOne[3] = {1, 0, 0};  // node 1 lists node 0 back
  memcpy(bad.data() + link1, childOfOne, 12);
  struct Case {
    const char* what;
    int32_t index;
    std::vector<uint8_t> tree;
    const char* reason;
  } cases[] = {
      {"past the table", 9000, {}, "a skeleton names a slot past 8192"},
      {"no object", 3, {}, "a skeleton names no world object"},
      {"cycle", 0, bad, "the links of node 0 form a cycle"},
      {"short", 0, anim_test::Record(anim_test::LAYOUTS[7], TWO), "the tree of 2 nodes ends early"},
  };
  cases[3].tree.resize(5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block b;
    b.i32(c.index);
    b.i32(0);
    b.i32(0);
    b.raw(c.tree.data(), c.tree.size());
    auto q = WorldScene(2);
    q->Header.BoneTreesMode = 10;
    QORReader r(*q, b.b.data(), b.b.size());
    r.section = "skeletons";
    EXPECT_FALSE(ReadBoneTrees(r));
    EXPECT_NE(std::string(q->LoadError).find(std::string(c.reason) + " (section skeletons, offset "), std::string::npos)
        << q->LoadError;
    EXPECT_EQ(q->WorldTrees[0], nullptr);
    DropWorld(*q);
  }
}

TEST(Skeletons, NodeGraphs) {
  // Object 1: three nodes (high half of the count field ignored), node 0
  // listing node 2 twice and node 1 once.
  Block b;
  b.i32(1);
  b.i32(3 | 5 << 16);
  b.f32(1), b.f32(2), b.f32(3), b.i32(3), b.i32(2), b.i32(2), b.i32(1);
  b.f32(4), b.f32(5), b.f32(6), b.i32(0);
  b.f32(7), b.f32(8), b.f32(9), b.i32(0);
  b.i32(-1);
  auto q = WorldScene(2);
  QORReader r(*q, b.b.data(), b.b.size());
  ASSERT_TRUE(ReadNodeGraphs(r)) << q->LoadError;
  EXPECT_EQ(q->WorldNoding[1], 3);
  CNode* const* row = q->WorldNodes[1];
  ASSERT_EQ(row[0]->nbChildren, 2);
  EXPECT_EQ(row[0]->children[0], row[2]);
  EXPECT_EQ(row[0]->children[1], row[1]);
  EXPECT_FLOAT_EQ(row[2]->pivot.z, 9);

  struct Case {
    const char* what;
    std::vector<int32_t> words;
    const char* reason;
  } cases[] = {
      {"child outside", {0, 2, 0, 0, 0, 1, 2, 0, 0, 0, 0}, "a node graph names a child outside the graph"},
      {"too many", {0, 1025}, "a node graph holds more than 1024 nodes"},
      {"negative", {0, 0xFFFF}, "a node graph has a negative node count"},
      {"cycle", {0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0}, "the links of a node graph form a cycle or give a node two parents"},
      {"no object", {7, 0}, "a skeleton names no world object"},
      {"short", {0, 3, 0, 0}, "a node graph exceeds the package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = WorldScene(2);
    QORReader rr(*p, (const uint8_t*)c.words.data(), c.words.size() * 4);
    rr.section = "node lists";
    EXPECT_FALSE(ReadNodeGraphs(rr));
    EXPECT_NE(std::string(p->LoadError).find(c.reason), std::string::npos) << p->LoadError;
    DropWorld(*p);
  }
  DropWorld(*q);  // the scene deletes the graph nodes it made
}

namespace {

// The fixture scene with a posed biped on world object 0, skin weights on
// its vertices and a node graph on object 1.
void AddSkeletons(QOR& s) {
  CTree* t = new CTree();
  t->Biped();
  t->active = 1;
  t->position.Init(1, 2, 3);
  CNode* knee = nullptr;
  t->GetNodeByName(t->root, &knee, "L_knee");
  knee->SetEuler(10, 20, 30);
  knee->keyEuler[500].Init(1, 2, 3);
  knee->keyQuaternion[3].Init(0, 0, 1, 0);
  s.WorldTrees[0] = t;
  s.WorldBoneSettings[0][0] = 128;
  s.WorldBoneSettings[0][1] = 3;
  CObject3D* o = s.WorldObjects[0];
  for (int v = 0; v < o->nVertices; v++) {
    const uint16_t bones[4] = {(uint16_t)(v % 17), 300, 2, 0};
    PackBones(o->Vertices[v].Map2, bones);
    o->Vertices[v].Diffuse = {0.5f, 0.25f, 0.25f, 0};
  }
  CNode** row = s.WorldNodes[1];
  for (int k = 0; k < 3; k++) {
    row[k] = new CNode(nullptr, k);
    row[k]->SetPivot((float)k, 0, 1);
  }
  row[0]->Add(row[2]);
  row[2]->Add(row[1]);
  s.WorldNoding[1] = 3;
  s.WorldNodesOwned[1] = 1;
}

}  // namespace

TEST(Skeletons, PackageRoundTripThroughTheDecoder) {
  TestScene t;
  AddSkeletons(t.s());
  const std::string path = TempPath("skeletons.qor");
  ASSERT_EQ(t.s().Save(path.c_str(), false, 0, false, 0), QOR_SAVE_OK);
  const Dump d = DumpPackage(path);
  ASSERT_TRUE(d.error.empty()) << d.error;
  EXPECT_EQ(d.num("header.BoneTreesMode"), 10);
  EXPECT_EQ(d.num("header.NodeListsMode"), 1);
  EXPECT_EQ(d.num("header.SkinningMode"), 2);
  EXPECT_EQ(d.num("misc.boneTrees.0.factor"), 128);
  EXPECT_EQ(d.num("misc.boneTrees.0.n"), 17);
  EXPECT_EQ(d.str("misc.boneTrees.0.nodes.13.name"), "L_knee");
  EXPECT_EQ(d.num("misc.boneTrees.0.nodes.13.parent"), 12);
  EXPECT_EQ(d.nums("misc.boneTrees.0.nodes.0.children"), (std::vector<double>{9, 12, 16}));
  EXPECT_EQ(d.nums("misc.boneTrees.0.nodes.13.euler"), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(d.nums("misc.boneTrees.0.nodes.13.keyEuler.500"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(d.nums("misc.nodeLists.1.0.children"), (std::vector<double>{2}));
  EXPECT_EQ(d.nums("misc.nodeLists.1.2.pivot"), (std::vector<double>{2, 0, 1}));
  EXPECT_EQ(d.nums("misc.skinning.0.1.0"), (std::vector<double>{1, 300, 2, 0}));

  std::vector<char> bytes = SavedBytes(t.s(), false, 0, false, 0, "skeletons2.qor");
  auto q = std::make_unique<QOR>();
  q->Load("skeletons", bytes.data(), (int)bytes.size(), 0);  // false: no lighting saved
  ASSERT_FALSE(q->LoadRefused()) << q->LoadError;
  CTree* back = q->WorldTrees[0];
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->active, 1);
  CNode* knee = nullptr;
  back->GetNodeByName(back->root, &knee, "L_knee");
  ASSERT_NE(knee, nullptr);
  EXPECT_FLOAT_EQ(knee->euler.z, 30);
  EXPECT_FLOAT_EQ(knee->keyEuler[500].y, 2);
  EXPECT_FLOAT_EQ(knee->keyQuaternion[3].n.y, 1);
  EXPECT_EQ(q->WorldBoneSettings[0][1], 3);
  EXPECT_EQ(q->WorldNoding[1], 3);
  EXPECT_EQ(q->WorldNodes[1][2]->children[0], q->WorldNodes[1][1]);
  uint16_t bones[4];
  UnpackBones(q->WorldObjects[0]->Vertices[1].Map2, bones);
  EXPECT_EQ(bones[0], 1);
  EXPECT_EQ(bones[1], 300);  // a block per object keeps 16 bits
  EXPECT_FLOAT_EQ(q->WorldObjects[0]->Vertices[1].Diffuse.r, 0.5f);
  q->Clean();  // the trees and graph nodes go with the reset (leak check)
  EXPECT_EQ(q->WorldTrees[0], nullptr);

  // One container for all objects keeps the low 8 bits: 300 gives 44.
  std::vector<char> one = SavedBytes(t.s(), false, 0, false, 0x100, "skeletons3.qor");
  auto p = std::make_unique<QOR>();
  p->Load("skeletons", one.data(), (int)one.size(), 0);
  ASSERT_FALSE(p->LoadRefused()) << p->LoadError;
  UnpackBones(p->WorldObjects[0]->Vertices[1].Map2, bones);
  EXPECT_EQ(bones[1], 44);
  p->Clean();
  remove(path.c_str());
  remove((path + ".flat").c_str());
}

// A world table with an empty first slot, and an added table with one, are
// written without the holes: the trees, graphs, weights, morph keys,
// second meshes and cloud normals read back on the objects they belong to,
// in both container layouts.
TEST(Skeletons, RecordsAfterTheObjectsFollowTheObjectsPastAHole) {
  TestScene t;
  QOR& s = t.s();
  AddSkeletons(s);
  for (int i = s.nbWorldObjects; i > 0; i--) {
    s.WorldObjects[i] = s.WorldObjects[i - 1];
    s.WorldTrees[i] = s.WorldTrees[i - 1];
    memcpy(s.WorldBoneSettings[i], s.WorldBoneSettings[i - 1], sizeof s.WorldBoneSettings[i]);
    memcpy(s.WorldNodes[i], s.WorldNodes[i - 1], sizeof s.WorldNodes[i]);
    s.WorldNoding[i] = s.WorldNoding[i - 1];
    s.WorldNodesOwned[i] = s.WorldNodesOwned[i - 1];
  }
  s.WorldObjects[0] = nullptr;
  s.WorldTrees[0] = nullptr;
  memset(s.WorldNodes[0], 0, sizeof s.WorldNodes[0]);
  s.WorldNoding[0] = s.WorldNodesOwned[0] = 0;
  s.nbWorldObjects++;
  for (int i = s.nbAddedObjects; i > 0; i--) {
    s.AddedObjects[i] = s.AddedObjects[i - 1];
    s.AddedHasTexture2[i] = s.AddedHasTexture2[i - 1];
  }
  s.AddedObjects[0] = nullptr;
  s.nbAddedObjects++;
  s.AddedTagBytes[0] = 0;
  s.AddedTagBytes[1] = 42;
  s.AddedTagBytes[2] = 7;

  for (int flags : {0, 0x100}) {
    SCOPED_TRACE(flags);
    std::vector<char> bytes = SavedBytes(s, false, 0, false, flags, "hole.qor");
    auto q = std::make_unique<QOR>();
    q->Load("hole", bytes.data(), (int)bytes.size(), 0);
    ASSERT_FALSE(q->LoadRefused()) << q->LoadError;
    ASSERT_EQ(q->nbWorldObjects, 3);
    EXPECT_STREQ(q->WorldObjects[0]->Name, "ground");
    ASSERT_NE(q->WorldTrees[0], nullptr);
    EXPECT_EQ(q->WorldTrees[1], nullptr);
    EXPECT_EQ(q->WorldBoneSettings[0][1], 3);
    EXPECT_EQ(q->WorldNoding[1], 3);
    EXPECT_EQ(q->WorldNoding[2], 0);
    uint16_t bones[4];
    UnpackBones(q->WorldObjects[0]->Vertices[1].Map2, bones);
    EXPECT_EQ(bones[0], 1);
    EXPECT_FLOAT_EQ(q->WorldObjects[0]->Vertices[1].Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(q->WorldObjects[1]->Vertices[2].Norm.z, 2.0f);  // the cloud's normals
    EXPECT_EQ(q->WorldObjects[1]->nKeys, 0);
    EXPECT_EQ(q->WorldObjects[2]->nKeys, 2);
    ASSERT_EQ(q->nbAddedObjects, 2);
    EXPECT_STREQ(q->AddedObjects[0]->Name, "door");
    ASSERT_NE(q->AddedObjects[0]->ObjSecond, nullptr);
    EXPECT_EQ(q->AddedObjects[0]->ObjSecond->nVertices, 3);
    EXPECT_EQ(q->AddedObjects[1]->ObjSecond, nullptr);
    EXPECT_EQ(q->AddedTagBytes[0], 42);  // the tags follow their objects
    EXPECT_EQ(q->AddedTagBytes[1], 7);
    q->Clean();
  }
}

namespace {

// A deformable of one body per node whose matrices are translations by 10.
bool TwoBodies(QOR&, int worldObject, RagdollBodies* b) {
  if (worldObject != 0) return false;
  b->firstBody = 0;
  b->bodyCount = 2;
  b->bodyMatrix = [](void*, int, CMatrix* m) {
    m->Id();
    m->Translation(10, 0, 0);
    return true;
  };
  return true;
}

}  // namespace

TEST(Skeletons, ConvertedTreesTakeTheirMatricesFromTheRagdoll) {
  auto q = WorldScene(1);
  CTree* t = new CTree();
  t->Biped();
  q->WorldTrees[0] = t;
  t->root->SetEuler(0, 0, 45);
  PoseWorldTree(*q, 0);  // not converted: the pose
  EXPECT_NEAR(t->matrices[0].m[0], std::cos(0.785398f), 1e-5);

  t->mappingState = 0;
  t->root->bodyIndex = 0;
  PoseWorldTree(*q, 0);  // no deformable yet: the matrices stay
  EXPECT_NEAR(t->matrices[0].m[0], std::cos(0.785398f), 1e-5);
  auto* const scene_hook = ragdoll_bodies_hook;
  ragdoll_bodies_hook = TwoBodies;
  PoseWorldTree(*q, 0);
  EXPECT_FLOAT_EQ(t->matrices[0].m[0], 1);
  EXPECT_FLOAT_EQ(t->matrices[0].m[12], 10 - t->root->pivot.x);
  t->mappingState = TREE_MAPPING_DELETED;
  t->matrices[0].Id();
  PoseWorldTree(*q, 0);
  EXPECT_FLOAT_EQ(t->matrices[0].m[12], 0);
  ragdoll_bodies_hook = scene_hook;
  DropWorld(*q);
}
