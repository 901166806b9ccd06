// Procedural gaits: the written key block, its rotation, the refusals, and
// every kind on the preset skeletons against a numpy model of the formulas
// with the feet's ground contacts (tests/animation/gait_check.py). On the
// preset facing z the lifted foot is the one under the bending knee; turned
// to face x, the feet's forward offset makes the bent leg dip instead, so
// there only the contacts are compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animation/gaits.h"
#include "tests/animation/tree_fixture.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using anim_test::BuildTree;
using anim_test::Node;

namespace {

// Preset joints: elbows 3 and 6, knees 13 (left) and 10 (right).
constexpr int EL = 3, ER = 6, KL = 13, KR = 10;

int Gait(CTree& t, int kind, int key, int nbposes, float steplen = 3) {
  return DoFrameWalkRunJump(&t, kind, key, nbposes, steplen, 5, 4, EL, ER, KL, KR);
}

// Every key of every node, to see that a refused call wrote nothing.
std::vector<uint8_t> Keys(CTree& t) {
  std::vector<uint8_t> b;
  for (int i = 0; i < t.NbEntries(); i++) {
    CNode* n = Node(t, i);
    if (!n) continue;
    const uint8_t* e = (const uint8_t*)n->keyEuler;
    const uint8_t* tr = (const uint8_t*)n->keyTranslate;
    b.insert(b.end(), e, e + sizeof n->keyEuler);
    b.insert(b.end(), tr, tr + sizeof n->keyTranslate);
  }
  return b;
}

void SwapXZ(CTree& t) {
  for (int i = 0; i < t.NbEntries(); i++) {
    CVector& p = Node(t, i)->pivot;
    p.Init(p.z, p.y, p.x);
  }
}

}  // namespace

TEST(Gaits, TheBlockIsWrittenAndRotated) {
  // Walk: keys 10 to 17 written, rotated once; the quadruped walk is not
  // rotated; the run three times.
  CTree walk, quad, run;
  walk.Biped();
  quad.Biped();
  run.Biped();
  ASSERT_EQ(Gait(walk, GAIT_BIPED_WALK, 10, 4), 1);
  ASSERT_EQ(Gait(quad, GAIT_QUADRUPED_WALK, 10, 4), 1);
  ASSERT_EQ(Gait(run, GAIT_BIPED_RUN, 10, 4), 1);
  // The left knee bends in pose i = 1 of the first half (u = 1/4) only.
  const float D = std::atan(3.0f / 34.0f) * 180.0f / 3.14159265f;
  EXPECT_NEAR(Node(quad, KL)->keyEuler[11].x, 0.48f * D * std::sin(3.14159265f / 4), 1e-4);
  EXPECT_EQ(Node(quad, KL)->keyEuler[15].x, 0);  // second half: left knee not written
  EXPECT_EQ(Node(quad, KR)->keyEuler[11].x, 0);
  // Pose 1 of the walk sits at key 10 after one turn, pose 0 at key 17.
  CTree ref;
  ref.Biped();
  ASSERT_EQ(Gait(ref, GAIT_BIPED_WALK, 10, 4), 1);
  ASSERT_TRUE(cycletree(&ref, 10, 8));
  ASSERT_TRUE(cycletree(&ref, 10, 8));  // pose k at key 10 + k - 3 (mod 8)
  for (int k = 0; k < 8; k++) {
    const int at = 10 + (k + 8 - 1) % 8;
    EXPECT_FLOAT_EQ(Node(walk, KL)->keyEuler[at].x, Node(ref, KL)->keyEuler[10 + (k + 8 - 3) % 8].x);
  }
  EXPECT_FLOAT_EQ(Node(walk, KL)->keyEuler[10].x, Node(ref, KL)->keyEuler[16].x);
  EXPECT_EQ(Node(walk, KL)->keyEuler[9].x, 0);
  EXPECT_EQ(Node(walk, KL)->keyEuler[18].x, 0);
  // The run: pose 3 of the knee (u = 3/4) at key 10.
  EXPECT_NEAR(Node(run, KL)->keyEuler[10].x, 4.4f * D * std::sin(3 * 3.14159265f / 4), 1e-4);
  // cycletree of one key changes nothing; outside the channels: refused.
  const std::vector<uint8_t> before = Keys(walk);
  EXPECT_TRUE(cycletree(&walk, 10, 1));
  EXPECT_FALSE(cycletree(&walk, 1020, 5));
  EXPECT_FALSE(cycletree(&walk, -1, 2));
  EXPECT_EQ(Keys(walk), before);
}

TEST(Gaits, SideAxisFollowsTheShoulders) {
  // Shoulders apart along z: the swing goes to z, the roll to x, and the
  // run adds no forearm twist. A tie picks z too.
  CTree t;
  t.Biped();
  SwapXZ(t);
  ASSERT_EQ(Gait(t, GAIT_BIPED_RUN, 0, 4), 1);
  EXPECT_EQ(Node(t, KL)->keyEuler[0].x, 0);
  EXPECT_NE(Node(t, KL)->keyEuler[0].z, 0);
  for (int k = 0; k < 8; k++) EXPECT_EQ(Node(t, EL)->keyEuler[k].y, 0) << k;
  CTree tie;
  tie.Biped();
  Node(tie, 2)->SetPivot(4, 1.7f, 4);
  Node(tie, 5)->SetPivot(0, 1.7f, 0);
  ASSERT_EQ(Gait(tie, GAIT_BIPED_WALK, 0, 4), 1);
  EXPECT_EQ(Node(tie, KL)->keyEuler[0].x, 0);
  EXPECT_NE(Node(tie, KL)->keyEuler[0].z, 0);
}

TEST(Gaits, RefusedCallsWriteNothing) {
  CTree flat;
  BuildTree(flat, {-1, 0, 0, 1, 2, 0, 0});  // y all 0
  struct Case {
    const char* what;
    int kind, key, nbposes;
    float steplen;
    int el, er, kl, kr, want;
    bool useFlat;
  } cases[] = {
      {"negative step", 0, 0, 4, -1, EL, ER, KL, KR, 0, false},
      {"NaN step", 0, 0, 4, NAN, EL, ER, KL, KR, 0, false},
      {"joint past N", 0, 0, 4, 3, EL, ER, 17, KR, -1, false},
      {"negative joint", 0, 0, 4, 3, -1, ER, KL, KR, -1, false},
      {"kind 5", 5, 0, 4, 3, EL, ER, KL, KR, 1, false},
      {"past the keys", 0, 1017, 4, 3, EL, ER, KL, KR, -1, false},
      {"jump past the keys", 4, 1021, 4, 3, EL, ER, KL, KR, -1, false},
      {"negative key", 3, -1, 4, 3, EL, ER, KL, KR, -1, false},
      {"no poses", 0, 0, 0, 3, EL, ER, KL, KR, -1, false},
      {"knee is the root", 0, 0, 4, 3, EL, ER, 0, KR, -1, false},
      {"flat skeleton", 0, 0, 4, 3, 3, 4, 5, 6, -1, true},
  };
  for (const Case& c : cases) {
    CTree t;
    t.Biped();
    CTree& use = c.useFlat ? flat : t;
    const std::vector<uint8_t> before = Keys(use);
    EXPECT_EQ(DoFrameWalkRunJump(&use, c.kind, c.key, c.nbposes, c.steplen, 5, 4, c.el, c.er, c.kl, c.kr), c.want)
        << c.what;
    EXPECT_EQ(Keys(use), before) << c.what;
  }
  // The last key fits: 1016 + 8 = 1024.
  CTree t;
  t.Biped();
  EXPECT_EQ(Gait(t, GAIT_BIPED_WALK, 1016, 4), 1);
  // A gap in the ids below N.
  CTree holes;
  BuildTree(holes, {-1, 0, 1, 0, 3}, {0, 1, 2, 4, 5});
  Node(holes, 2)->SetPivot(0, 5, 0);
  const std::vector<uint8_t> before = Keys(holes);
  EXPECT_EQ(DoFrameWalkRunJump(&holes, 0, 0, 4, 3, 5, 4, 1, 4, 2, 5), -1);
  EXPECT_EQ(Keys(holes), before);
  EXPECT_EQ(DoFrameWalkRunJump(nullptr, 0, 0, 4, 3, 5, 4, 1, 2, 3, 4), -1);
}

// hauteur_y poses the tree from a key and puts the pose back.
TEST(Gaits, HeightOfANodeInAKey) {
  CTree t;
  t.Biped();
  Node(t, 0)->keyTranslate[7].Init(0, 2, 0);
  Node(t, 4)->SetEuler(1, 2, 3);
  EXPECT_FLOAT_EQ(hauteur_y(&t, 14, 7), 2);  // the foot's matrix moves with the root
  EXPECT_FLOAT_EQ(Node(t, 4)->euler.z, 3);
  EXPECT_EQ(hauteur_y(&t, 40, 7), 0);
  EXPECT_EQ(hauteur_y(&t, 14, 1024), 0);
}

TEST(Gaits, EveryKindMatchesTheNumpyModel) {
  if (!qor_test::have_python_modules("numpy scipy"))
    QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::ostringstream o;
  o.precision(9);
  o << "[";
  int id = 0;
  struct Run {
    bool quadruped, swap;
    int kind, nbposes;
  } runs[] = {{false, false, 0, 8}, {false, false, 3, 8}, {false, false, 4, 5}, {false, false, 4, 12},
              {true, false, 1, 8},  {true, false, 2, 8},  {false, true, 0, 6},  {false, true, 3, 6}};
  for (const Run& r : runs) {
    CTree t;
    if (r.quadruped) t.Quadriped();
    else t.Biped();
    if (r.swap) SwapXZ(t);
    const int key = 20, span = r.kind == 4 ? r.nbposes : 2 * r.nbposes, n = t.NbEntries();
    const auto block = [&](const char* name) {
      o << "\"" << name << "\":{\"euler\":[";
      for (int i = 0; i < n; i++) {
        o << (i ? "," : "") << "[";
        for (int k = 0; k < span; k++) {
          const CVector& e = Node(t, i)->keyEuler[key + k];
          o << (k ? "," : "") << "[" << e.x << "," << e.y << "," << e.z << "]";
        }
        o << "]";
      }
      o << "],\"translate\":[";
      for (int i = 0; i < n; i++) {
        o << (i ? "," : "") << "[";
        for (int k = 0; k < span; k++) {
          const CVector& e = Node(t, i)->keyTranslate[key + k];
          o << (k ? "," : "") << "[" << e.x << "," << e.y << "," << e.z << "]";
        }
        o << "]";
      }
      o << "]}";
    };
    const int at = id++;
    o << (at ? "," : "") << "{\"case\":" << at << ",\"kind\":" << r.kind << ",\"key\":" << key
      << ",\"nbposes\":" << r.nbposes << ",\"steplen\":3,\"bassin\":5,\"gap\":4,\"elbowL\":" << EL
      << ",\"elbowR\":" << ER << ",\"kneeL\":" << KL << ",\"kneeR\":" << KR << ",\"alternate\":" << (r.swap ? "false" : "true")
      << ",\"nodes\":[";
    for (int i = 0; i < n; i++) {
      const CNode* x = Node(t, i);
      o << (i ? "," : "") << "{\"parent\":" << (x->parent ? x->parent->id : -1) << ",\"pivot\":[" << x->pivot.x << ","
        << x->pivot.y << "," << x->pivot.z << "],\"children\":[";
      for (int c = 0; c < x->nbChildren; c++) o << (c ? "," : "") << x->children[c]->id;
      o << "]}";
    }
    o << "],";
    block("before");
    ASSERT_EQ(DoFrameWalkRunJump(&t, r.kind, key, r.nbposes, 3, 5, 4, EL, ER, KL, KR), 1);
    o << ",";
    block("after");
    o << "}";
  }
  o << "]";
  const std::string path = "/tmp/qor_anim_gait_" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << o.str();
  const std::string r =
      qor_peer::OutputLine("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/animation/gait_check.py " + path);
  unlink(path.c_str());
  EXPECT_EQ(r, "ok");
}
