// Inverse kinematics: which joints turn, the refusals, chain depths, and
// solved chains against numpy and scipy's least_squares
// (tests/animation/pose_check.py ik).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "animation/ik.h"
#include "tests/animation/tree_fixture.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using anim_test::BuildTree;
using anim_test::Node;

namespace {

// A line of n nodes (node i under node i - 1), pivots one unit apart along
// x, plus `extra` leaves under the root.
void Line(CTree& t, int n, int extra = 0) {
  std::vector<int> parent;
  for (int i = 0; i < n; i++) parent.push_back(i - 1);
  for (int e = 0; e < extra; e++) parent.push_back(0);
  BuildTree(t, parent);
  for (int i = 0; i < n; i++) Node(t, i)->SetPivot((float)i, 0, 0);
  for (int e = 0; e < extra; e++) Node(t, n + e)->SetPivot(0, -1, 0);
}

bool Identity(const CQuaternion& q) { return q.s == 1 && q.n.x == 0 && q.n.y == 0 && q.n.z == 0; }

}  // namespace

// hand 4, elbow 3, shoulder 2, neck 1, root 0: with one root child the neck
// stays; with a second root child it turns too. The effector and the root
// never turn.
TEST(Ik, TheJointsBetweenEffectorAndRootTurn) {
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    CTree t;
    Line(t, 5, extra);
    ASSERT_EQ(DoInverseCinematic(&t, 4, 0, 0.2f, 0), 0);
    EXPECT_TRUE(Identity(Node(t, 4)->quaternion));
    EXPECT_FALSE(Identity(Node(t, 3)->quaternion));
    EXPECT_FALSE(Identity(Node(t, 2)->quaternion));
    EXPECT_EQ(Identity(Node(t, 1)->quaternion), extra == 0);
    EXPECT_TRUE(Identity(Node(t, 0)->quaternion));
    IkChain c;
    ASSERT_TRUE(c.Build(t, 4));
    c.CalcMatricesAndLengthsIC();
    EXPECT_LT((c.positions[0] - CVector{4, 1.6f, 0}).Norme(), (CVector{4, 0, 0} - CVector{4, 1.6f, 0}).Norme());
  }
}

TEST(Ik, NothingMovesWithoutAJointOrAGoal) {
  CTree t;
  Line(t, 5);
  Node(t, 3)->quaternion.Init(0.9f, 0.1f, 0.3f, 0.2f);
  Node(t, 3)->quaternion.Normalise();
  const CQuaternion q3 = Node(t, 3)->quaternion;
  const auto unchanged = [&] {
    for (int i = 0; i < 5; i++)
      if (i != 3 && !Identity(Node(t, i)->quaternion)) return false;
    return memcmp(&Node(t, 3)->quaternion, &q3, sizeof q3) == 0;
  };
  struct Case {
    const char* what;
    int id;
    float x, y, z;
    int result;
  } cases[] = {
      {"root", 0, 1, 1, 1, 0},
      {"child of the root", 1, 1, 1, 1, 0},
      {"no displacement", 4, 0, 0, 0, 0},
      {"missing node", 9, 1, 0, 0, -1},
      {"negative id", -1, 1, 0, 0, -1},
      {"NaN", 4, NAN, 0, 0, -1},
      {"infinite", 4, 0, INFINITY, 0, -1},
      {"goal overflows", 4, 3e38f, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DoInverseCinematic(&t, c.id, c.x, c.y, c.z), c.result) << c.what;
    EXPECT_TRUE(unchanged()) << c.what;
  }
  EXPECT_EQ(DoInverseCinematic(nullptr, 0, 1, 0, 0), -1);
  EXPECT_EQ(sign(0), -1);
  EXPECT_EQ(sign(0.0f), -1);
  EXPECT_EQ(sign(-3), -1);
  EXPECT_EQ(sign(2), 1);
  EXPECT_EQ(sign(0.5f), 1);
}

// A parent link that loops back never reaches the root: -1, nothing turns.
TEST(Ik, AParentCycleIsRefused) {
  CTree t;
  Line(t, 5);
  Node(t, 2)->parent = Node(t, 4);
  EXPECT_EQ(DoInverseCinematic(&t, 4, 0, 1, 0), -1);
  for (int i = 0; i < 5; i++) EXPECT_TRUE(Identity(Node(t, i)->quaternion)) << i;
  Node(t, 2)->parent = nullptr;  // a broken link: the same
  EXPECT_EQ(DoInverseCinematic(&t, 4, 0, 1, 0), -1);
}

// Chains past the old 128-entry arrays: 129 entries solve, 1,536 build.
TEST(Ik, ChainDepths) {
  for (int n : {1, 2, 128, 129, 1536}) {
    SCOPED_TRACE(n);
    CTree t;
    Line(t, n);
    IkChain c;
    ASSERT_TRUE(c.Build(t, n - 1));
    ASSERT_EQ((int)c.nodes.size(), n);
    EXPECT_EQ(c.nodes.back(), t.root);
    c.CalcMatricesAndLengths();
    EXPECT_FLOAT_EQ(c.positions[0].x, (float)(n - 1));
    if (n > 129) continue;
    EXPECT_EQ(DoInverseCinematic(&t, n - 1, 0, 0.25f, 0), 0);
    EXPECT_EQ(Identity(Node(t, n - 2 < 0 ? 0 : n - 2)->quaternion), n < 3);
  }
}

// Chains of 3 to 8 joints with random bones and goals inside 90 % of the
// reach of the highest turned joint.
TEST(Ik, SolvedChainsMatchNumpyAndReachTheGoal) {
  if (!qor_test::have_python_modules("numpy scipy"))
    QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1), len(0.5f, 1.5f), frac(0.3f, 1.0f);
  std::ostringstream o;
  o.precision(9);
  o << "[";
  int cases = 0, maxCalls = 0;
  for (int joints = 3; joints <= 8; joints++) {
    for (int extra : {0, 1}) {
      CTree t;
      const int n = joints + 2;  // root, joints (the first may be the lone root child), effector
      Line(t, n, extra);
      CVector at{0, 0, 0};
      for (int i = 1; i < n; i++) {
        CVector d{u(rng), u(rng), u(rng)};
        d.Normalise();
        at = at + d * len(rng);
        Node(t, i)->SetPivot(at.x, at.y, at.z);
        Node(t, i)->quaternion.Init(1, 0.1f * u(rng), 0.1f * u(rng), 0.1f * u(rng));
        Node(t, i)->quaternion.Normalise();
      }
      IkChain c;
      ASSERT_TRUE(c.Build(t, n - 1));
      c.CalcMatricesAndLengthsIC();
      std::vector<CQuaternion> q0;
      for (CNode* e : c.nodes) q0.push_back(e->quaternion);
      const int last = extra == 0 ? n - 3 : n - 2;
      float reach = 0;
      for (int i = 0; i < last; i++) reach += c.lengths[i];
      CVector dir{u(rng), u(rng), u(rng)};
      dir.Normalise();
      const CVector goal = c.positions[last] + dir * (0.9f * reach * frac(rng));
      const CVector d = (goal - c.positions[0]) * 0.125f;
      ASSERT_EQ(DoInverseCinematic(&t, n - 1, d.x, d.y, d.z), 0);
      c.CalcMatricesAndLengthsIC();
      // Ten passes of first-order turns often stop short of a far goal; a
      // script pulls again on its next frames with what is left. Turns about
      // the axis in the joint's parent frame bring every goal within 1 % of
      // the chain's length.
      float chainLength = 0;
      for (float l : c.lengths) chainLength += l;
      int calls = 1;
      for (; calls < 30 && (c.positions[0] - goal).Norme() > 0.01f * chainLength; calls++) {
        const CVector rest = (goal - c.positions[0]) * 0.125f;
        ASSERT_EQ(DoInverseCinematic(&t, n - 1, rest.x, rest.y, rest.z), 0);
        c.CalcMatricesAndLengthsIC();
      }
      maxCalls = std::max(maxCalls, calls);
      const int id = cases++;
      o << (id ? "," : "") << "{\"case\":" << id << ",\"goal\":[" << goal.x << "," << goal.y << ","
        << goal.z << "],\"effector\":[" << c.positions[0].x << "," << c.positions[0].y << "," << c.positions[0].z
        << "],\"turned\":[";
      for (int j = 1; j <= last; j++) o << (j > 1 ? "," : "") << j;
      o << "],\"chain\":[";
      for (size_t i = 0; i < c.nodes.size(); i++) {
        const CNode* e = c.nodes[i];
        const auto q = [&](const CQuaternion& x) {
          o << "[" << x.s << "," << x.n.x << "," << x.n.y << "," << x.n.z << "]";
        };
        o << (i ? "," : "") << "{\"pivot\":[" << e->pivot.x << "," << e->pivot.y << "," << e->pivot.z
          << "],\"euler\":[0,0,0],\"translate\":[0,0,0],\"q0\":";
        q(q0[i]);
        o << ",\"q\":";
        q(e->quaternion);
        o << "}";
      }
      o << "]}";
    }
  }
  o << "]";
  const std::string path = "/tmp/qor_anim_ik_" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << o.str();
  const std::string r =
      qor_peer::OutputLine("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/animation/pose_check.py ik " + path);
  unlink(path.c_str());
  EXPECT_EQ(r, "ok");
  EXPECT_LT(maxCalls, 30) << "every goal is reached within 30 calls";
}
