// Bone matrices, rotation conversions and the slerp against numpy and
// scipy.spatial.transform (tests/animation/pose_check.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "animation/tree.h"
#include "tests/animation/tree_fixture.h"
#include "tests/support/support.h"

namespace {

bool HavePeers() { return qor_test::run("/usr/bin/python3 -c 'import numpy, scipy.spatial.transform'"); }

std::string Check(const std::string& mode, const std::string& json) {
  const std::string path = "/tmp/qor_anim_" + mode + "_" + std::to_string(getpid()) + ".json";
  std::ofstream(path) << json;
  const std::string r =
      qor_test::run_output_line("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/animation/pose_check.py " + mode + " " + path);
  unlink(path.c_str());
  return r;
}

struct Json {
  std::ostringstream o;
  Json() { o.precision(9); }
  void vec(const char* k, const CVector& v) { o << "\"" << k << "\":[" << v.x << "," << v.y << "," << v.z << "]"; }
  void quat(const char* k, const CQuaternion& q) {
    o << "\"" << k << "\":[" << q.s << "," << q.n.x << "," << q.n.y << "," << q.n.z << "]";
  }
};

CQuaternion RandomQuat(std::mt19937& rng) {
  std::normal_distribution<float> g;
  CQuaternion q;
  q.Init(g(rng), g(rng), g(rng), g(rng));
  q.Normalise();
  return q;
}

CVector RandomVec(std::mt19937& rng, float lo, float hi) {
  std::uniform_real_distribution<float> u(lo, hi);
  return {u(rng), u(rng), u(rng)};
}

}  // namespace

TEST(Peers, PaletteMatchesNumpy) {
  if (!HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::mt19937 rng(7);
  Json j;
  j.o << "[";
  for (int tree = 0; tree < 12; tree++) {
    const int n = 2 + tree * 3;
    std::vector<int> parent{-1};
    for (int i = 1; i < n; i++) parent.push_back(std::uniform_int_distribution<int>(0, i - 1)(rng));
    CTree t;
    anim_test::BuildTree(t, parent);
    t.alterationOn = tree % 2;
    for (int i = 0; i < n; i++) {
      CNode* node = anim_test::Node(t, i);
      node->pivot = RandomVec(rng, -20, 20);
      node->euler = RandomVec(rng, -180, 180);
      node->scale = RandomVec(rng, 0.5f, 2);
      if (i % 3 == 0) node->scale.y = 1;  // the exact-1 test leaves a row alone
      node->translate = RandomVec(rng, -3, 3);
      node->alterationEuler = RandomVec(rng, -40, 40);
      node->quaternion = RandomQuat(rng);
    }
    t.MatrixPalette();
    j.o << (tree ? "," : "") << "{\"tree\":" << tree << ",\"alterationOn\":" << (int)t.alterationOn << ",\"nodes\":[";
    for (int i = 0; i < n; i++) {
      const CNode* node = anim_test::Node(t, i);
      j.o << (i ? "," : "") << "{\"id\":" << i << ",\"parent\":" << parent[i] << ",";
      j.vec("pivot", node->pivot);
      j.o << ",";
      j.vec("euler", node->euler);
      j.o << ",";
      j.vec("scale", node->scale);
      j.o << ",";
      j.vec("translate", node->translate);
      j.o << ",";
      j.vec("alteration", node->alterationEuler);
      j.o << ",";
      j.quat("q", node->quaternion);
      j.o << ",\"matrix\":[";
      for (int k = 0; k < 16; k++) j.o << (k ? "," : "") << t.matrices[i].m[k];
      j.o << "]}";
    }
    j.o << "]}";
  }
  j.o << "]";
  EXPECT_EQ(Check("palette", j.o.str()), "ok");
}

TEST(Peers, RotationsAndSlerpMatchScipy) {
  if (!HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy and scipy is not installed");
  std::mt19937 rng(11);
  Json j;
  j.o << "{\"cnv\":[";
  for (int i = 0; i < 64; i++) {
    CVector e = RandomVec(rng, -180, 180);
    e.y *= 0.45f;  // away from the gimbal pitch
    const CQuaternion q = RandomQuat(rng);
    CVector out;
    CNVEulers(e, q, &out);
    CTree t;
    anim_test::BuildTree(t, {-1});
    t.root->euler = e;
    t.root->quaternion = q;
    t.Fix2Quats();
    CQuaternion se;
    se.SetEuler(e.x, e.y, e.z);
    j.o << (i ? "," : "") << "{";
    j.vec("euler", e);
    j.o << ",";
    j.quat("q", q);
    j.o << ",";
    j.vec("out", out);
    j.o << ",";
    j.quat("quat", t.root->quaternion);
    j.o << ",";
    j.quat("setEuler", se);
    j.o << "}";
  }
  j.o << "],\"slerp\":[";
  std::uniform_real_distribution<float> u(0, 1);
  int written = 0;
  for (int i = 0; i < 64; i++) {
    CQuaternion a = RandomQuat(rng), b = RandomQuat(rng);
    // With a negative dot the engine's slerp moves toward -b at a speed that
    // is not uniform, on purpose; scipy's constant speed is the reference
    // for the shorter-arc pairs only.
    if (a.Dot(b) < 0) b.Init(-b.s, -b.n.x, -b.n.y, -b.n.z);
    const float dot = a.Dot(b);
    const float t = u(rng);
    CQuaternion s;
    s.Slerp(a, b, t);
    j.o << (written++ ? "," : "") << "{\"t\":" << t << ",\"dot\":" << dot << ",";
    j.quat("a", a);
    j.o << ",";
    j.quat("b", b);
    j.o << ",";
    j.quat("out", s);
    j.o << "}";
  }
  j.o << "]}";
  EXPECT_EQ(Check("rotations", j.o.str()), "ok");
}
