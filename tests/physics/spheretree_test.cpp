// Sphere-tree bodies against trees, spheres and planes, by the world's
// level threshold.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "mesh/spheretree.h"

using phys_test::NumpyPeer;
using phys_test::Scene;

namespace {

// Two leaves of radius 0.5 at x = -0.5 and +0.5 (level 1) under a root of
// level 2, as the physics' grouping numbers them.
CPhysicBody* TreeBody(Scene& s, CVector p) {
  CPhysicBody* b = s.Body();
  b->IsASphereTree();
  CSphereTree* t = b->sphereTree = new CSphereTree();
  t->Reserve(3);
  t->AddLeaf({-0.5f, 0, 0}, 0.5f);
  t->AddLeaf({0.5f, 0, 0}, 0.5f);
  CSphereTreeNode root = t->nodes[0];
  root.centre = {0, 0, 0};
  root.radius = 1;
  root.child[0] = 0;
  root.child[1] = 1;
  root.child[2] = -1;
  root.level = 2;
  t->nodes[t->nb++] = root;
  t->nodes[0].level = t->nodes[1].level = 1;
  t->levels = 2;
  b->pob = new CPOB();
  b->pob->InitCube(2, 1, 1);
  b->InitRadius(1);
  b->position = p;
  b->orientation.Id();
  return b;
}

TEST(SphereTreeTests, LevelsDecideWhatTouches) {
  struct Case {
    int level;
    int touches;
    int contacts;
  };
  // The trees overlap leaf to leaf at one pair only (x = 0.5 against 1.2).
  const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    Scene s;
    s.world->sphereTreeLevel = c.level;
    s.Add(TreeBody(s, {0, 0, 0}));
    s.Add(TreeBody(s, {1.7f, 0, 0}));
    s.Place();
    ASSERT_EQ(s.world->bodies[0]->sphereTree->nb, 3);
    EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), c.touches);
    ASSERT_EQ((int)s.world->contacts[0].size(), c.contacts);
    for (const ContactStruct& k : s.world->contacts[0]) {
      EXPECT_LT(k.normal.x, 0);  // toward body 1
      EXPECT_EQ(k.tag, 1);
    }
  }
}

TEST(SphereTreeTests, SpheresPlanesAndEmptyTrees) {
  Scene s;
  s.world->sphereTreeLevel = 2;
  phys_test::AddFloor(*s.world, 0.3f, 0.3f);
  CPhysicBody* t = TreeBody(s, {0, -0.4f, 0});
  s.Add(t);
  s.Add(s.Sphere({0.5f, -1.3f, 0}, 0.5f));
  s.Place();
  // The sphere above the right leaf: one contact, from either side.
  EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), 1);
  ASSERT_EQ(s.world->contacts[0].size(), 1u);
  EXPECT_GT(s.world->contacts[0][0].normal.y, 0);  // toward the tree, below the sphere
  s.world->contacts[0].clear();
  EXPECT_EQ(s.world->IsObj1CollidingObj2(1, 0, 1, 0), 1);
  ASSERT_EQ(s.world->contacts[0].size(), 1u);
  EXPECT_LT(s.world->contacts[0][0].normal.y, 0);
  // Both leaves reach 0.1 into the floor; the root is not tested itself.
  s.world->contacts[0].clear();
  EXPECT_EQ(s.world->IsObjCollidingPlane(0, 0, 1, 0), 1);
  ASSERT_EQ(s.world->contacts[0].size(), 2u);
  EXPECT_NEAR(s.world->contacts[0][0].depth, 0.1f, 1e-5f);

  // A tree without nodes touches nothing.
  t->sphereTree->Free();
  s.Place();
  EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), 0);
  EXPECT_EQ(s.world->IsObj1CollidingObj2(1, 0, 1, 0), 0);
  EXPECT_EQ(s.world->IsObjCollidingPlane(0, 0, 1, 0), 0);
}

TEST(SphereTreeTests, BoxShapesAgainstTrees) {
  Scene s;
  CPhysicBody* t = TreeBody(s, {0, 0, 0});
  CPhysicBody* box = s.Body();
  box->IsAPob();
  box->pob = new CPOB();
  box->pob->InitCube(1, 1, 1);
  box->InitRadius(std::sqrt(0.75f));
  box->SetMass(1);
  box->position = {1.3f, 0, 0};  // reaches x = 0.8: only the right leaf
  box->orientation.Id();
  const int it = s.Add(t), ib = s.Add(box);
  s.Place();
  CPhysic& w = *s.world;
  EXPECT_EQ(w.IsObj1CollidingObj2(ib, it, 1, 0), 1);
  ASSERT_FALSE(w.contacts[0].empty());
  const size_t n = w.contacts[0].size();
  for (const ContactStruct& k : w.contacts[0]) {
    EXPECT_GT(k.normal.x, 0);  // toward the box, body 1
    EXPECT_EQ(k.tag, it);
  }
  // Reversed: the same contacts turned toward the tree and naming the box;
  // what the list held before keeps its normals.
  const ContactStruct before = w.contacts[0][0];
  EXPECT_EQ(w.IsObj1CollidingObj2(it, ib, 1, 0), 1);
  ASSERT_EQ(w.contacts[0].size(), 2 * n);
  EXPECT_FLOAT_EQ(w.contacts[0][0].normal.x, before.normal.x);
  for (size_t e = n; e < 2 * n; e++) {
    EXPECT_LT(w.contacts[0][e].normal.x, 0);
    EXPECT_EQ(w.contacts[0][e].tag, ib);
  }
  // Out of reach: nothing, and no contact without append.
  w.contacts[0].clear();
  EXPECT_EQ(w.IsObj1CollidingObj2(ib, it, 0, 0), 1);
  EXPECT_TRUE(w.contacts[0].empty());
  box->position = {2.2f, 0, 0};
  s.Place();
  EXPECT_EQ(w.IsObj1CollidingObj2(ib, it, 1, 0), 0);
  // A one-leaf tree (level 255) is split and has no children: nothing.
  box->position = {1.3f, 0, 0};
  s.Place();
  t->sphereTree->nodes[1].level = 255;
  t->sphereTree->nodes[0].level = 255;
  EXPECT_EQ(w.IsObj1CollidingObj2(ib, it, 1, 0), 0);
  // A box tree whose inner node lacks a child answers 0 for that side.
  t->sphereTree->nodes[0].level = t->sphereTree->nodes[1].level = 1;
  CPOB* leaf = box->pob;
  box->pob = new CPOB();
  box->pob->InitCube(1, 1, 1);
  box->pob->kind = POB_TREE;
  box->pob->left = leaf;
  EXPECT_EQ(w.IsObj1CollidingObj2(ib, it, 0, 0), 1);
  box->pob->left = nullptr;
  box->pob->right = leaf;
  EXPECT_EQ(w.IsObj1CollidingObj2(ib, it, 0, 0), 1);
  box->pob->right = nullptr;
  EXPECT_EQ(w.IsObj1CollidingObj2(ib, it, 0, 0), 0);
  delete leaf;
}

// Checks the shape every build must have: children before parents, each
// usable leaf with exactly one parent, levels one below the parent's, the
// root last; parents enclose their children.
void CheckTree(const CSphereTree& t, int root) {
  std::vector<int> parents((size_t)t.nb, 0);
  for (int i = 0; i < t.nb; i++)
    for (int16_t c : t.nodes[i].child) {
      if (c == -1) continue;
      ASSERT_LT(c, i);
      parents[(size_t)c]++;
      EXPECT_EQ((int)t.nodes[c].level + 1, (int)t.nodes[i].level) << "node " << i;
      const float reach = (t.nodes[c].centre - t.nodes[i].centre).Norme() + t.nodes[c].radius;
      EXPECT_LE(reach, t.nodes[i].radius * (1 + 1e-5f) + 1e-5f) << "node " << i;
    }
  for (int i = 0; i + 1 < t.nb; i++)
    if (t.nodes[i].level != 255) {
      EXPECT_EQ(parents[(size_t)i], 1) << "node " << i;
    }
  EXPECT_EQ((int)t.nodes[t.nb - 1].level, root);
}

TEST(SphereTreeGrouping, LevelsFromLeavesToRoot) {
  struct Case {
    const char* what;
    std::vector<CVector> centres;
    std::vector<float> radii;
    int nodes, root;
  };
  const Case cases[] = {
      {"two leaves", {{0, 0, 0}, {1, 0, 0}}, {0.6f, 0.6f}, 3, 2},
      {"three leaves", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0.6f, 0.6f, 0.6f}, 4, 2},
      {"five close leaves", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, 8, 3},
      {"a lone far leaf", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {500, 0, 0}}, {0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, 0, 3},
      {"every leaf far apart", {{0, 0, 0}, {2e4f, 0, 0}, {4e4f, 0, 0}, {6e4f, 0, 0}, {8e4f, 0, 0}}, {1, 1, 1, 1, 1}, 0, 0},
      {"a discarded leaf", {{0, 0, 0}, {1, 0, 0}, {7, 7, 7}}, {0.6f, 0.6f, 0}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSphereTree t;
    t.Reserve((int)c.centres.size());
    for (size_t k = 0; k < c.centres.size(); k++) t.AddLeaf(c.centres[k], c.radii[k]);
    const int depth = t.Recurs(0, 1);
    if (c.nodes) {
      EXPECT_EQ(t.nb, c.nodes);
    }
    if (c.root) {
      EXPECT_EQ(depth, c.root);
    }
    CheckTree(t, depth);
    for (size_t k = 0; k < c.centres.size(); k++)
      EXPECT_EQ((int)t.nodes[k].level, c.radii[k] > 0 ? 1 : 255);
  }
  // Two leaves: the root encloses both, halfway when the radii are equal.
  CSphereTree two;
  two.Reserve(2);
  two.AddLeaf({0, 0, 0}, 0.5f);
  two.AddLeaf({1, 0, 0}, 0.5f);
  EXPECT_EQ(two.Recurs(0, 1), 2);
  EXPECT_NEAR(two.nodes[2].centre.x, 0.5f, 1e-6f);
  EXPECT_NEAR(two.nodes[2].radius, 1.0f, 1e-6f);
  EXPECT_EQ(two.nodes[2].child[2], -1);
  // One leaf: nothing appended, the leaf is the root (255), depth 2.
  CSphereTree one;
  one.Reserve(1);
  one.AddLeaf({0, 0, 0}, 1);
  EXPECT_EQ(one.Recurs(0, 1), 2);
  EXPECT_EQ(one.nb, 1);
  EXPECT_EQ(one.nodes[0].level, 255);
}

TEST(SphereTreeGrouping, BuiltTreesMeetLikeHandMadeOnes) {
  // Leaves at level 1 and a root at 2 are what the walks read: a built
  // tree touches a sphere over one leaf at every threshold above 1.
  for (int level : {2, 3}) {
    SCOPED_TRACE(level);
    Scene s;
    s.world->sphereTreeLevel = level;
    CPhysicBody* b = s.Body();
    b->IsASphereTree();
    b->sphereTree = new CSphereTree();
    b->sphereTree->Reserve(2);
    b->sphereTree->AddLeaf({-0.5f, 0, 0}, 0.5f);
    b->sphereTree->AddLeaf({0.5f, 0, 0}, 0.5f);
    b->sphereTree->levels = b->sphereTree->Recurs(0, 1);
    b->InitRadius(1);
    b->position = {0, 0, 0};
    b->orientation.Id();
    s.Add(b);
    s.Add(s.Sphere({0.5f, -0.9f, 0}, 0.5f));
    s.Place();
    EXPECT_EQ(s.world->IsObj1CollidingObj2(0, 1, 1, 0), 1);
    EXPECT_EQ(s.world->contacts[0].size(), 1u);
  }
}

// A balanced tree over the leaves `ids` (a block of the grid), split in
// halves along x, y, z in turn: every node of a depth has the same radius,
// so the walks' reach of twice the second node's radius never cuts a pair
// of touching leaves. Children come before their parent; answers the node.
int Balanced(CSphereTree* t, const std::vector<CVector>& leaves, std::vector<int> ids, int axis, float r, int* level) {
  if (ids.size() == 1) {
    *level = 1;
    return ids[0];
  }
  auto along = [axis](const CVector& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  std::sort(ids.begin(), ids.end(), [&](int a, int b) { return along(leaves[(size_t)a]) < along(leaves[(size_t)b]); });
  const std::vector<int> lo(ids.begin(), ids.begin() + (long)ids.size() / 2), hi(ids.begin() + (long)ids.size() / 2, ids.end());
  int l1 = 0, l2 = 0;
  const int a = Balanced(t, leaves, lo, (axis + 1) % 3, r, &l1);
  const int b = Balanced(t, leaves, hi, (axis + 1) % 3, r, &l2);
  CVector c{0, 0, 0};
  for (int k : ids) c += leaves[(size_t)k];
  c = c * (1.0f / (float)ids.size());
  float reach = 0;
  for (int k : ids) reach = std::max(reach, (leaves[(size_t)k] - c).Norme() + r);
  CSphereTreeNode n = t->nodes[0];
  n.centre = c;
  n.radius = reach;
  n.child[0] = (int16_t)a;
  n.child[1] = (int16_t)b;
  n.child[2] = -1;
  *level = std::max(l1, l2) + 1;
  n.level = (uint8_t)*level;
  t->nodes[t->nb] = n;
  return t->nb++;
}

TEST(PhysicPeers, SphereTreeContactsAgainstNumpysLeafPairs) {
  // Two trees of 64 leaves in a 4 x 4 x 4 grid, the second turned and
  // moved by seeded amounts: the walk's contacts are numpy's brute-force
  // pairs of leaves closer than twice the leaf radius (the point at the
  // radius from the first leaf toward the second, the normal toward the
  // first body), pairs within 1e-4 of touching allowed either way. The
  // twelve scenes go to one numpy run, which ends each scene's pairs with
  // a line "end".
  const float r = 0.6f;
  constexpr int kRuns = 12;
  std::vector<CVector> leaves;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++) leaves.push_back({(float)i - 1.5f, (float)j - 1.5f, (float)k - 1.5f});
  std::vector<int> ids;
  for (int k = 0; k < 64; k++) ids.push_back(k);
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> u(-1, 1);
  struct Walk {
    std::vector<ContactStruct> contacts;
    int hit = 0;
  };
  std::vector<Walk> walks;
  std::string input;
  for (int run = 0; run < kRuns; run++) {
    SCOPED_TRACE(run);
    Scene s;
    s.world->sphereTreeLevel = 2;
    int root = -1;
    for (int body = 0; body < 2; body++) {
      CPhysicBody* b = s.Body();
      b->IsASphereTree();
      CSphereTree* t = b->sphereTree = new CSphereTree();
      ASSERT_TRUE(t->Reserve(127));
      for (const CVector& c : leaves) t->AddLeaf(c, r);
      for (int k = 0; k < 64; k++) t->nodes[k].level = 1;
      int level = 0;
      root = Balanced(t, leaves, ids, 0, r, &level);
      t->levels = level;
      b->InitRadius(t->nodes[root].radius);
      if (body == 0) {
        b->position = {0, 0, 0};
        b->orientation.Id();
      } else {
        CVector dir{u(rng), u(rng), u(rng)};
        dir.Normalise();
        b->position = dir * (3.5f + 1.5f * u(rng));
        b->orientation.Init(u(rng), u(rng), u(rng), u(rng));
        NormaliseOrientation(b->orientation);
      }
      s.Add(b);
    }
    s.Place();
    ASSERT_EQ(root, 126);
    input += std::to_string(r) + "\n";
    char num[80];
    for (int body = 0; body < 2; body++) {
      const CMatrix& M = s.world->bodies[body]->worldMatrix;
      for (float v : M.m) {
        std::snprintf(num, sizeof num, "%.9g ", v);
        input += num;
      }
      input += "\n64\n";
      for (const CVector& c : leaves) {
        std::snprintf(num, sizeof num, "%.9g %.9g %.9g\n", c.x, c.y, c.z);
        input += num;
      }
    }
    s.world->contacts[0].clear();
    Walk w;
    w.hit = s.world->IsSphereTree1CollidingSphereTree2(0, 1, 126, 126, 1, 0, 0);
    w.contacts = s.world->contacts[0];
    walks.push_back(std::move(w));
  }
  struct Pair {
    CVector p, n;
    bool near;
  };
  std::vector<std::vector<Pair>> wants(1);
  std::istringstream out(NumpyPeer("sphere_pairs.py", input));
  for (std::string line; std::getline(out, line);) {
    if (line == "end") {
      wants.emplace_back();
      continue;
    }
    Pair q{};
    q.near = line.rfind("near ", 0) == 0;
    std::istringstream in(q.near ? line.substr(5) : line);
    in >> q.p.x >> q.p.y >> q.p.z >> q.n.x >> q.n.y >> q.n.z;
    ASSERT_FALSE(in.fail()) << line;
    wants.back().push_back(q);
  }
  ASSERT_EQ(wants.size(), kRuns + 1u) << "numpy did not answer every scene";
  int compared = 0;
  for (int run = 0; run < kRuns; run++) {
    SCOPED_TRACE(run);
    const std::vector<Pair>& want = wants[run];
    const std::vector<ContactStruct>& got = walks[run].contacts;
    std::vector<bool> used(want.size(), false);
    for (const ContactStruct& k : got) {
      EXPECT_EQ(k.tag, 1);
      size_t best = want.size();
      for (size_t j = 0; j < want.size(); j++)
        if (!used[j] && (want[j].p - k.point).Norme() < 1e-5f) best = j;
      ASSERT_LT(best, want.size()) << "a contact numpy does not have at " << k.point.x << " " << k.point.y;
      used[best] = true;
      EXPECT_NEAR((want[best].n - k.normal).Norme(), 0, 1e-5f);
    }
    for (size_t j = 0; j < want.size(); j++) EXPECT_TRUE(used[j] || want[j].near) << "a pair the walk missed";
    EXPECT_EQ(walks[run].hit, got.empty() ? 0 : 1);
    compared += (int)got.size();
  }
  EXPECT_GT(compared, 20);
}

}  // namespace
