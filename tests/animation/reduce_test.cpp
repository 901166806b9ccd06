// Skeleton reduction and the clean-up tools on a world object's node list:
// what each removes, where the vertices of removed bones go, and the
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/reduce.h"
#include "animation/skinning.h"
#include "mesh/object3d.h"

namespace {

// A skeleton made of loose nodes (the row owns them through its head), a
// row of 1,024 entries and a mesh of one vertex per bone naming that bone.
struct Rig {
  std::vector<CNode*> made;
  CNode* entries[1024] = {};
  int16_t count = 0;
  CObject3D mesh;
  WorldNodeRow row;

  // parents[i] is the index of node i's parent (-1: the head).
  Rig(const std::vector<int>& parents, const std::vector<CVector>& pivots, bool withMesh = true) {
    for (size_t i = 0; i < parents.size(); i++) {
      made.push_back(new CNode(nullptr, (int)i));
      made[i]->pivot = pivots[i];
    }
    for (size_t i = 0; i < parents.size(); i++)
      if (parents[i] >= 0) {
        made[i]->parent = made[parents[i]];
        made[parents[i]]->Add(made[i]);
      }
    if (withMesh) {
      mesh.Init((int)parents.size(), 0);
      for (size_t i = 0; i < parents.size(); i++) {
        mesh.Vertices[i].Stok = pivots[i];
        const uint16_t b[4] = {(uint16_t)i, (uint16_t)i, 0, 0};
        PackBones(mesh.Vertices[i].Map2, b);
      }
    }
    NodeList list;
    CollectNodes(made[0], list);
    row = {entries, &count, 1024, &mesh};
    StoreRow(row, list);
  }
  ~Rig() {
    NodeList list;
    if (row.head()) CollectNodes(row.head(), list);
    for (CNode* n : list.nodes) delete n;
    mesh.Free();
  }
  int bone(int v) {
    uint16_t b[4];
    UnpackBones(mesh.Vertices[v].Map2, b);
    return b[0];
  }
  // Every vertex slot names a node of the row.
  bool bound() {
    for (int v = 0; v < mesh.nVertices; v++) {
      uint16_t b[4];
      UnpackBones(mesh.Vertices[v].Map2, b);
      for (uint16_t x : b)
        if (x >= count) return false;
    }
    return true;
  }
};

std::vector<CVector> Line(int n, float step = 1) {
  std::vector<CVector> p;
  for (int i = 0; i < n; i++) p.push_back({0, step * i, 0});
  return p;
}

}  // namespace

TEST(Reduce, ChainMeasures) {
  // Branches of 5 and 1 + 1 from the head.
  Rig r({-1, 0, 0, 2}, {{0, 0, 0}, {5, 0, 0}, {0, 1, 0}, {0, 2, 0}});
  EXPECT_FLOAT_EQ(DistanceNextNode(r.made[0]), 5);
  EXPECT_EQ(CountNextNode(r.made[1]), 0);
  EXPECT_EQ(CountNextNode(r.made[2]), 1);
  EXPECT_FLOAT_EQ(HauteurNextNode(r.made[1]), 0);
  EXPECT_FLOAT_EQ(HauteurNextNode(r.made[2]), 2);
}

TEST(Reduce, SideTwigsAndTheTarget) {
  // Head 0 with child 1; 1 has two leaves (2, 3) and one child 4 with a
  // leaf 5: the leaves 2 and 3 are a side twig.
  Rig twig({-1, 0, 1, 1, 1, 4}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 2, 0}, {0, 3, 0}});
  EXPECT_EQ(ReduceTreeStrict(&twig.mesh, twig.row.head(), -1), 4);
  NodeList l;
  CollectNodes(twig.row.head(), l);
  StoreRow(twig.row, l);
  EXPECT_EQ(twig.bone(2), 1);  // rebound to the twig's parent, renumbered
  EXPECT_TRUE(twig.bound());
  // Without a twig a target of -1 removes exactly one node.
  Rig chain({-1, 0, 1, 2, 3}, Line(5));
  EXPECT_EQ(ReduceTreeStrict(&chain.mesh, chain.row.head(), -1), 4);
}

TEST(Reduce, StraightLinksBendAtMost) {
  // p, X, Z, W with a bend at X: 10 degrees folds X away, 40 does not (the
  // box's half-side over 7 keeps longer bones).
  for (float bend : {10.0f, 40.0f}) {
    SCOPED_TRACE(bend);
    const float a = bend * 3.14159265f / 180;
    std::vector<CVector> p = {{0, 0, 0}, {0, 1, 0}, {std::sin(a) * 2, 1 + std::cos(a) * 2, 0}};
    p.push_back({p[2].x + 40 * std::sin(a), p[2].y + 40 * std::cos(a), 0});
    p.push_back({p[3].x, p[3].y + 40, 0});
    Rig r({-1, 0, 1, 2, 3}, p);
    ReduceTreeStrict(&r.mesh, r.row.head(), 5);
    NodeList l;
    CollectNodes(r.row.head(), l);
    // 10 degrees: node 1 (X) was folded into the head, whose child is now
    // the old node 2.
    EXPECT_EQ(r.made[0]->children[0]->pivot.x != 0, bend < 20) << l.size();
  }
}

// The end shares its parent's pivot: the shortest bone is 0, so the last
// pass folds ends only (without vertices every end is the cheapest).
TEST(Reduce, CoincidentPivotsLoseOnlyEnds) {
  Rig r({-1, 0, 1, 2}, {{0, 0, 0}, {0, 2, 0}, {0, 3, 0}, {0, 3, 0}}, false);
  EXPECT_EQ(ReduceTreeStrict(nullptr, r.row.head(), 3), 2);
  NodeList l;
  CollectNodes(r.row.head(), l);
  EXPECT_FLOAT_EQ(l.nodes.back()->pivot.y, 2);
}

TEST(Cleanup, MergeAndItsLimit) {
  Rig r({-1, 0, 1, 1}, Line(4));
  EXPECT_TRUE(MergeNode(r.row, r.made[0], r.made[3]));  // not a child: renumbered only
  EXPECT_EQ(r.count, 4);
  EXPECT_TRUE(MergeNode(r.row, r.made[0], r.made[1]));
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.made[0]->nbChildren, 2);
  EXPECT_EQ(r.bone(1), 0);
  EXPECT_TRUE(r.bound());
  // 127 children plus a child holding 2: 128 allowed; one more refused.
  std::vector<int> par = {-1};
  std::vector<CVector> piv = {{0, 0, 0}};
  for (int i = 0; i < 127; i++) par.push_back(0), piv.push_back({(float)i, 1, 0});
  for (int i = 0; i < 3; i++) par.push_back(1), piv.push_back({(float)i, 2, 0});
  Rig big(par, piv);
  EXPECT_FALSE(MergeNode(big.row, big.made[0], big.made[1]));
  EXPECT_EQ(big.made[0]->nbChildren, 127);
  EXPECT_EQ(big.count, 131);
  big.made[1]->Del(big.made[129]);
  big.made[129]->parent = nullptr;
  delete big.made[129];
  EXPECT_TRUE(MergeNode(big.row, big.made[0], big.made[1]));
  EXPECT_EQ(big.made[0]->nbChildren, 128);
}

TEST(Cleanup, EndsFoldIntoTheirParents) {
  Rig same({-1, 0, 1}, Line(3));
  ReduceTreeEnding(same.row, false, 3);
  EXPECT_EQ(same.count, 3);
  // top, middle, end: the end folds into the middle, which is then marked.
  Rig chain({-1, 0, 1}, Line(3));
  chain.made[2]->keyEuler[7].Init(1, 2, 3);
  ReduceTreeEnding(chain.row, true, 1);
  EXPECT_EQ(chain.count, 2);
  EXPECT_FLOAT_EQ(chain.made[1]->keyEuler[7].y, 2);
  EXPECT_EQ(chain.bone(2), 1);
  // Only nodes below the selected node 1 fold their ends: 3 takes 5, and
  // 2 keeps 4.
  Rig fork({-1, 0, 0, 1, 2, 3}, {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {2, 0, 0}, {-2, 0, 0}, {3, 0, 0}});
  ReduceTreeEndingFromSelected(fork.row, false, 1, 1);
  EXPECT_EQ(fork.count, 5);
  EXPECT_EQ(fork.made[3]->nbChildren, 0);
  EXPECT_EQ(fork.made[2]->nbChildren, 1);
  Rig last({-1, 0, 0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {2, 0, 0}, {-2, 0, 0}});
  ReduceTreeEndingFromSelectedLast(last.row, 0);
  EXPECT_EQ(last.count, 3);
  EXPECT_TRUE(last.bound());
}

TEST(Cleanup, CrowdedNodesSplit) {
  for (int kids : {16, 17, 20, 40}) {
    SCOPED_TRACE(kids);
    std::vector<int> par = {-1};
    std::vector<CVector> piv = {{0, 0, 0}};
    for (int i = 0; i < kids; i++) par.push_back(0), piv.push_back({(float)i, 1, 0});
    Rig r(par, piv);
    ReduceTreeSons(r.row);
    const int own = kids == 16 ? 16 : kids == 17 ? 1 : kids == 20 ? 4 : 8;
    const int groups = kids == 16 ? 0 : kids == 40 ? 2 : 1;
    EXPECT_EQ(r.made[0]->nbChildren, own + groups);
    EXPECT_EQ(r.count, 1 + kids + groups);
    for (int c = own; c < own + groups; c++) EXPECT_EQ(r.made[0]->children[c]->nbChildren, 16);
  }
}

TEST(Cleanup, HeadsAndSingleEntries) {
  // Two non-leaf children: the head stays; its leaf goes, its vertex to
  // the head.
  Rig keep({-1, 0, 0, 0, 1, 2}, Line(6));
  DeleteFirstNode(keep.row);
  EXPECT_EQ(keep.row.head(), keep.made[0]);
  EXPECT_EQ(keep.count, 5);
  EXPECT_EQ(keep.bone(3), 0);
  // One child left: it becomes the head, with the head's vertices.
  Rig drop({-1, 0, 0, 1}, Line(4));
  DeleteFirstNode(drop.row);
  EXPECT_EQ(drop.count, 2);
  EXPECT_EQ(drop.row.head()->parent, nullptr);
  EXPECT_EQ(drop.bone(0), 0);
  EXPECT_TRUE(drop.bound());
  // A head within 2 % above the mesh's top stays; higher, its leaves go
  // (their vertices to it) and its one child left becomes the head.
  Rig near({-1, 0, 0, 2}, {{0, 10.1f, 0}, {0, 0, 0}, {0, 10, 0}, {0, 5, 0}});
  near.mesh.Vertices[0].Stok = {0, 0, 0};
  ReduceTreeStrictClose(near.row);
  EXPECT_EQ(near.count, 4);
  EXPECT_EQ(near.row.head(), near.made[0]);
  Rig high({-1, 0, 0, 2}, {{0, 30, 0}, {0, 0, 0}, {0, 10, 0}, {0, 5, 0}});
  high.mesh.Vertices[0].Stok = {0, 0, 0};
  ReduceTreeStrictClose(high.row);
  EXPECT_EQ(high.count, 2);
  EXPECT_EQ(high.row.head(), high.made[2]);
  EXPECT_EQ(high.bone(1), 0);
  EXPECT_EQ(high.bone(0), 0);
  EXPECT_TRUE(high.bound());

  // Entry 1 of head, 1, {2, 3}: the head drops the slot and takes 2 and 3.
  Rig mid({-1, 0, 1, 1}, Line(4));
  EXPECT_FALSE(DeletePivotAndReplace(mid.row, 0));
  EXPECT_FALSE(DeletePivotAndReplace(mid.row, 9));
  ASSERT_TRUE(DeletePivotAndReplace(mid.row, 1));
  EXPECT_EQ(mid.count, 3);
  EXPECT_EQ(mid.made[0]->nbChildren, 2);
  EXPECT_EQ(mid.made[2]->parent, mid.made[0]);
  EXPECT_EQ(mid.bone(1), 0);
  EXPECT_EQ(mid.bone(2), 1);
  EXPECT_TRUE(mid.bound());
}

TEST(Cleanup, CoincidentNodesFuse) {
  // 1's child 2 sits on it; 1's children 3 and 4 sit on each other.
  Rig r({-1, 0, 1, 1, 1, 3}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 2, 0}, {1, 2, 0}, {1, 3, 0}});
  ReduceTreeStrictClose(r.row);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.bone(2), 1);
  EXPECT_TRUE(r.bound());
}

// 1,536 ids: past the old 1,024-entry lists and renumbering table.
TEST(Reduce, TreesOfAllStoredIdsRenumber) {
  CTree t;
  std::vector<CNode*> n;
  for (int i = 0; i < 1536; i++) {
    n.push_back(new CNode(nullptr, i));
    n[i]->SetPivot(0, (float)i, 0);
  }
  // A chain 0 .. 1532 whose end 1532 has the leaves 1534 and 1535 and the
  // child 1533, which has one leaf: a side twig, so 1532 keeps only 1533.
  for (int i = 1; i <= 1532; i++) n[i - 1]->Add(n[i]), n[i]->parent = n[i - 1];
  for (int i : {1533, 1534, 1535}) n[1532]->Add(n[i]), n[i]->parent = n[1532];
  CNode* leaf = new CNode(n[1533], 1536);
  n[1533]->Add(leaf);
  t.root = n[0];
  CObject3D mesh;
  mesh.Init(2, 0);
  const uint16_t a[4] = {1535, 1533, 0, 0}, b[4] = {1536, 1200, 0, 0};
  PackBones(mesh.Vertices[0].Map2, a);
  PackBones(mesh.Vertices[1].Map2, b);
  EXPECT_EQ(ReduceTreeStrict(&mesh, &t, -1), t.root);
  EXPECT_EQ(t.NbEntries(), 1535);
  uint16_t got[4];
  UnpackBones(mesh.Vertices[0].Map2, got);
  EXPECT_EQ(got[0], 1532);  // the twig's leaf went to its parent
  EXPECT_EQ(got[1], 1533);
  UnpackBones(mesh.Vertices[1].Map2, got);
  EXPECT_EQ(got[0], 1534);
  EXPECT_EQ(got[1], 1200);
  mesh.Free();
}
