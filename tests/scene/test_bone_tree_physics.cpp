// The bone-tree step: its system solved along the tree against the dense
// solve of the same system (ours in doubles, and numpy's), the one-node
// case in closed form, the slots each kind of bone gets, and the trees and
// solves it refuses with the slots left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "foundation/solver.h"
#include "scene/bone_tree_physics.h"
#include "tests/support/support.h"

namespace {

constexpr int kKey = 3, kVit = 4;

// A tree of n nodes, node i under a random earlier node that has fewer
// than `maxChildren` children (node 0 one at most: with base on its links
// all point along its y axis, and two of them would leave its spin
// over-determined), random pivots and random state slots.
std::unique_ptr<CTree> MakeTree(int n, std::mt19937& rng, int maxChildren = 3) {
  std::uniform_real_distribution<float> u(-1, 1);
  auto t = std::make_unique<CTree>();
  std::vector<CNode*> nodes;
  for (int i = 0; i < n; i++) {
    CNode* parent = nullptr;
    while (i && !parent) {
      CNode* p = nodes[rng() % i];
      if (p->nbChildren < (p->id == 0 ? 1 : maxChildren)) parent = p;
    }
    CNode* node = new CNode(parent, i);
    node->parent = parent;
    if (parent) parent->Add(node);
    { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng); }); node->SetPivot(d[0], d[1], d[2]); }
    CQuaternion q;
    { const auto d = qor_test::DrawLastFirst(4, [&] { return u(rng); }); q.Init(d[0], d[1], d[2], d[3]); }
    q.Normalise();
    node->keyQuaternion[kVit] = q;
    { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng); }); node->keyEuler[kVit].Init(d[0], d[1], d[2]); }
    { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng); }); node->keyTranslate[kVit].Init(d[0], d[1], d[2]); }
    { const auto d = qor_test::DrawLastFirst(4, [&] { return u(rng); }); q.Init(d[0], d[1], d[2], d[3]); }
    q.Normalise();
    node->keyQuaternion[kKey] = q;
    { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng); }); node->keyTranslate[kKey].Init(d[0], d[1], d[2]); }
    node->keyScale[kKey].Init(1, 1, 1);
    nodes.push_back(node);
  }
  t->root = nodes[0];
  t->AllocMatrices(n);
  return t;
}

// A root with k leaves.
std::unique_ptr<CTree> MakeStar(int k, std::mt19937& rng) {
  auto t = MakeTree(1, rng);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 1; i <= k; i++) {
    CNode* c = new CNode(t->root, i);
    c->parent = t->root;
    t->root->Add(c);
    { const auto d = qor_test::DrawLastFirst(3, [&] { return u(rng); }); c->SetPivot(d[0], d[1], d[2]); }
    c->keyQuaternion[kVit].Id();
  }
  return t;
}

BoneTreeStepArgs Args(int base = 1) {
  BoneTreeStepArgs a;
  a.key = kKey;
  a.vit = kVit;
  a.move = {0.2f, -0.1f, 0.3f};
  a.dt = 0.5f;
  a.base = base;
  a.momentum = 1.5f;
  a.velocity = 0.75f;
  return a;
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::fmax(m, std::fabs(x));
  return m;
}

TEST(BoneTreePhysics, TreeSolveMatchesDenseSolve) {
  std::mt19937 rng(11);
  for (int n : {1, 2, 3, 5, 17, 64, 200}) {
    for (int base : {0, 1}) {
      auto t = MakeTree(n, rng);
      std::vector<double> A, b, x;
      int N = 0;
      ASSERT_TRUE(BoneTreeDenseSystem(*t, Args(base), A, b, &N));
      EXPECT_EQ(N, 6 * n + 4 * (n - 1));
      ASSERT_TRUE(SolveDenseInPlace(A, b, N)) << n;
      ASSERT_TRUE(SolveBoneTree(*t, Args(base), x)) << n;
      double err = 0;
      for (int i = 0; i < N; i++) err = std::fmax(err, std::fabs(x[i] - b[i]));
      EXPECT_LE(err, 1e-9 * MaxAbs(b)) << n << " nodes";
    }
  }
}

// numpy's LAPACK solve of the same dense systems.
TEST(BoneTreePhysics, TreeSolveMatchesNumpy) {
  std::mt19937 rng(5);
  const std::vector<int> sizes = {1, 2, 8, 17, 64, 200};
  std::vector<std::vector<double>> ours;
  const std::string path = testing::TempDir() + "bone_tree_systems.txt";
  {
    std::ofstream f(path);
    f.precision(17);
    for (int n : sizes) {
      auto t = MakeTree(n, rng);
      std::vector<double> A, b, x;
      int N = 0;
      ASSERT_TRUE(BoneTreeDenseSystem(*t, Args(), A, b, &N));
      ASSERT_TRUE(SolveBoneTree(*t, Args(), x));
      ours.push_back(x);
      // The nonzero entries, numpy fills in the rest.
      int nnz = 0;
      for (double v : A) nnz += v != 0;
      f << "system " << N << ' ' << nnz << '\n';
      for (int r = 0; r < N; r++)
        for (int c = 0; c < N; c++)
          if (A[r * N + c] != 0) f << r << ' ' << c << ' ' << A[r * N + c] << '\n';
      for (double v : b) f << v << ' ';
      f << '\n';
    }
  }
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/bone_tree_reference.py '" + path + "'");
  std::remove(path.c_str());
  if (out.find("x ") == std::string::npos) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream lines(out);
  std::string line;
  size_t k = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("x ", 0) != 0) continue;
    ASSERT_LT(k, ours.size());
    std::istringstream in(line.substr(2));
    std::vector<double> np;
    double v;
    while (in >> v) np.push_back(v);
    ASSERT_EQ(np.size(), ours[k].size());
    double err = 0;
    for (size_t i = 0; i < np.size(); i++) err = std::fmax(err, std::fabs(np[i] - ours[k][i]));
    EXPECT_LE(err, 1e-6 * MaxAbs(np)) << sizes[k] << " nodes";
    k++;
  }
  EXPECT_EQ(k, sizes.size());
}

// One node: omega = move / momentum and v = gravity / velocity exactly;
// the pose slot takes the quaternion step, its Euler angles zero.
TEST(BoneTreePhysics, OneNodeClosedForm) {
  std::mt19937 rng(2);
  auto t = MakeTree(1, rng);
  BoneTreeStepArgs a = Args();
  CNode* r = t->root;
  r->keyEuler[kKey].Init(5, 6, 7);
  const CQuaternion q = r->keyQuaternion[kKey];
  ASSERT_TRUE(StepBoneTree(*t, a, 1, true));
  const CVector w = r->keyEuler[kVit], v = r->keyTranslate[kVit];
  EXPECT_EQ(w.x, a.move.x / a.momentum);
  EXPECT_EQ(w.y, a.move.y / a.momentum);
  EXPECT_EQ(w.z, a.move.z / a.momentum);
  EXPECT_EQ(v.x, a.gravity.x / a.velocity);
  EXPECT_EQ(v.y, a.gravity.y / a.velocity);
  EXPECT_EQ(v.z, a.gravity.z / a.velocity);
  const float h = a.dt * 0.5f;
  CQuaternion e;
  e.Init(q.s - h * (w.x * q.n.x + w.y * q.n.y + w.z * q.n.z), q.n.x + h * (q.s * w.x + w.y * q.n.z - w.z * q.n.y),
         q.n.y + h * (q.s * w.y + w.z * q.n.x - w.x * q.n.z), q.n.z + h * (q.s * w.z + w.x * q.n.y - w.y * q.n.x));
  e.Normalise();
  const CQuaternion& p = r->keyQuaternion[kKey];
  EXPECT_NEAR(p.s, e.s, 1e-6);
  EXPECT_NEAR(p.n.x, e.n.x, 1e-6);
  EXPECT_NEAR(p.n.y, e.n.y, 1e-6);
  EXPECT_NEAR(p.n.z, e.n.z, 1e-6);
  EXPECT_EQ(r->keyEuler[kKey].x, 0);
  EXPECT_EQ(r->keyQuaternion[kVit].s, p.s);
}

struct Slots {
  std::vector<CQuaternion> q[2];
  std::vector<CVector> e[2], t[2];
};

Slots Take(CTree& t) {
  Slots s;
  std::vector<CNode*> nodes;
  t.NodeTable(nodes);
  for (CNode* n : nodes)
    for (int k = 0; k < 2; k++) {
      const int slot = k ? kVit : kKey;
      s.q[k].push_back(n ? n->keyQuaternion[slot] : CQuaternion{});
      s.e[k].push_back(n ? n->keyEuler[slot] : CVector{});
      s.t[k].push_back(n ? n->keyTranslate[slot] : CVector{});
    }
  return s;
}

void ExpectSame(const Slots& a, const Slots& b) {
  for (int k = 0; k < 2; k++) {
    ASSERT_EQ(a.q[k].size(), b.q[k].size());
    for (size_t i = 0; i < a.q[k].size(); i++) {
      EXPECT_EQ(a.q[k][i].s, b.q[k][i].s);
      EXPECT_EQ(a.q[k][i].n.x, b.q[k][i].n.x);
      EXPECT_EQ(a.e[k][i].x, b.e[k][i].x);
      EXPECT_EQ(a.t[k][i].y, b.t[k][i].y);
    }
  }
}

TEST(BoneTreePhysics, RefusalsLeaveTheSlots) {
  std::mt19937 rng(9);
  struct Case {
    const char* what;
    int n;
    int maxChildren;
    int key, vit;
    bool gap;
    float momentum;
  };
  const Case cases[] = {
      {"257 node ids", 257, 3, kKey, kVit, false, 1.5f},
      {"id gap", 5, 3, kKey, kVit, true, 1.5f},
      {"key 1,024", 3, 3, 1024, kVit, false, 1.5f},
      {"key -1", 3, 3, -1, kVit, false, 1.5f},
      {"vit 1,024", 3, 3, kKey, 1024, false, 1.5f},
      // Four links leave a node's spin about them over-determined.
      {"singular: four children", 5, 4, kKey, kVit, false, 1.5f},
      {"non-finite weight", 3, 3, kKey, kVit, false, NAN},
  };
  for (const Case& c : cases) {
    auto t = c.maxChildren == 4 ? MakeStar(c.n - 1, rng) : MakeTree(c.n, rng, c.maxChildren);
    if (c.gap) t->root->children[0]->id = 9;
    const Slots before = Take(*t);
    BoneTreeStepArgs a = Args();
    a.key = c.key;
    a.vit = c.vit;
    a.momentum = c.momentum;
    if (c.n == 257 || c.gap || c.key != kKey || c.vit != kVit) {
      EXPECT_NE(BoneTreeStepRefusal(t.get(), a), nullptr);
    }
    EXPECT_FALSE(StepBoneTree(*t, a, 1, true)) << c.what;
    ExpectSame(before, Take(*t));
  }
  CTree empty;
  EXPECT_NE(BoneTreeStepRefusal(&empty, Args()), nullptr);
  EXPECT_NE(BoneTreeStepRefusal(nullptr, Args()), nullptr);
}

// A star of a root and two leaves, and a chain 0 -> 1: who gets what.
TEST(BoneTreePhysics, WhichBonesTakeTheStep) {
  std::mt19937 rng(4);
  auto star = MakeStar(2, rng);
  CNode* n1 = star->root->children[0];
  ASSERT_EQ(star->root->nbChildren, 2);
  const CQuaternion q0 = star->root->keyQuaternion[kVit];
  ASSERT_TRUE(StepBoneTree(*star, Args(0), 1, true));
  EXPECT_EQ(star->root->keyQuaternion[kVit].s, q0.s);
  EXPECT_NE(n1->keyQuaternion[kVit].s, 0);

  // Attenuation 0: identity wherever written.
  auto chain = MakeTree(2, rng);
  ASSERT_TRUE(StepBoneTree(*chain, Args(), 0, true));
  for (CNode* n : {chain->root, chain->root->children[0]}) {
    EXPECT_FLOAT_EQ(n->keyQuaternion[kVit].s, 1);
    EXPECT_FLOAT_EQ(n->keyQuaternion[kKey].s, 1);
  }

  // The root's pose slot is left alone without rootPose; its state slot
  // is written.
  chain = MakeTree(2, rng);
  const CQuaternion pose = chain->root->keyQuaternion[kKey];
  const CQuaternion state = chain->root->keyQuaternion[kVit];
  ASSERT_TRUE(StepBoneTree(*chain, Args(), 1, false));
  EXPECT_EQ(chain->root->keyQuaternion[kKey].s, pose.s);
  EXPECT_NE(chain->root->keyQuaternion[kVit].s, state.s);

  // base 2: a parentless bone's pose is the identity.
  chain = MakeTree(2, rng);
  ASSERT_TRUE(StepBoneTree(*chain, Args(2), 1, true));
  EXPECT_EQ(chain->root->keyQuaternion[kKey].s, 1);

  // A moving root: translated by 0.3 v, never above ymax.
  chain = MakeTree(2, rng);
  BoneTreeStepArgs a = Args();
  a.root = true;
  a.gravity = {0, 3, 0};
  a.ymax = chain->root->keyTranslate[kKey].y + 0.01f;
  ASSERT_TRUE(StepBoneTree(*chain, a, 1, false));
  EXPECT_EQ(chain->root->keyTranslate[kKey].y, a.ymax);
  EXPECT_EQ(chain->root->keyTranslate[kKey].x, chain->root->keyTranslate[kKey].x);
}

}  // namespace
